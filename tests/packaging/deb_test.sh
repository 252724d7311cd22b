#!/usr/bin/env bash
# deb_test.sh BUILD VERSION ICON_SIZE...: builds the Debian package from the built tree BUILD with CPack,
# unpacks it with dpkg-deb into a temporary root and checks the installed files from there: the desktop
# entry and AppStream metadata validate, the app answers --help, --version and --debug-info without a
# display and finds the engine of the unpacked tree, every icon size is there, nothing points into the
# build tree, and lintian reports no error.
set -euo pipefail
build=$(cd "$1" && pwd); version=$2; shift 2; sizes=("$@")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { local what=$1; shift; if ! "$@" >"$tmp/check.log" 2>&1; then fail "$what"; cat "$tmp/check.log" >&2; fi; }

if ! cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1
fi
deb="$tmp/out/tessaron_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$tmp/out" >&2; echo "FAIL: no $(basename "$deb")" >&2; exit 1; }
root="$tmp/root"
dpkg-deb -x "$deb" "$root"

# Reproducible: a second package of the same tree is the same file (every time in it is SOURCE_DATE_EPOCH,
# the commit's time), and the icon tool writes the same bytes twice.
if cpack --config "$build/CPackConfig.cmake" -B "$tmp/again" >"$tmp/cpack.log" 2>&1; then
  cmp "$deb" "$tmp/again/$(basename "$deb")" || fail "two packages of one tree differ"
else cat "$tmp/cpack.log" >&2; fail "second cpack"; fi
for run in 1 2; do
  QT_QPA_PLATFORM=offscreen "$build/tools/icon-export/icon-export" "$tmp/icons$run" "${sizes[@]}"
done
diff -r "$tmp/icons1" "$tmp/icons2" >/dev/null || fail "icon-export writes different files on each run"

# Control file: dependencies from the binaries plus the runtime packages no binary links.
depends=$(dpkg-deb -f "$deb" Depends)
for p in libc6 libqt6widgets6 at-spi2-core fonts-noto-cjk qt6-qpa-plugins; do
  [[ ", $depends," == *", $p"[\ ,]* ]] || fail "Depends lacks $p: $depends"
done
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "package version $(dpkg-deb -f "$deb" Version)"

app="$root/usr/bin/tessaron"
engine="$root/usr/lib/tessaron/bin/tessaron"
desktop="$root/usr/share/applications/app.tessaron.Tessaron.desktop"
metainfo="$root/usr/share/metainfo/app.tessaron.Tessaron.metainfo.xml"
for f in "$app" "$engine" "$root/usr/lib/tessaron/libexec/tessaron-server"; do [ -x "$f" ] || fail "not installed: ${f#$root}"; done

check "desktop-file-validate" desktop-file-validate "$desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$metainfo"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"
grep -qx "StartupWMClass=Tessaron" "$desktop" || fail "desktop entry: StartupWMClass"

# The flags, as a user without a display runs them: no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM.
mkdir -p "$tmp/home"
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u TESSARON_CLI -u TESSARON_SOCKET -u QT_LOGGING_RULES \
    HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share" \
    "$app" "$@" >"$tmp/stdout" 2>"$tmp/stderr"
}
expect_quiet() {
  if grep -qi "display\|qt.qpa" "$tmp/stderr"; then fail "$1 complains about the display:"; cat "$tmp/stderr" >&2; fi
}
if run --version; then
  [[ $(cat "$tmp/stdout") == "tessaron $version" ]] || fail "--version printed: $(cat "$tmp/stdout")"
else fail "--version exit $?"; fi
expect_quiet --version
if run --help; then grep -q -- "--debug-info" "$tmp/stdout" || fail "--help lacks --debug-info"; else fail "--help exit $?"; fi
expect_quiet --help
if run --debug-info; then
  for line in "Tessaron $version" "resource dir: $root/usr/lib/tessaron" \
              "engine: $engine (in the resource dir)" "engine version: tessaron $version" \
              "socket: $tmp/home/.tessaron/app.sock"; do
    grep -qxF "$line" "$tmp/stdout" || fail "--debug-info lacks: $line"
  done
  grep -q "^tray host: " "$tmp/stdout" || fail "--debug-info lacks the tray host"
  grep -q "^accessibility bus: " "$tmp/stdout" || fail "--debug-info lacks the accessibility bus"
  grep -q "^Figma client: " "$tmp/stdout" || fail "--debug-info lacks the Figma client"
  if grep -qF "$build" "$tmp/stdout"; then fail "--debug-info refers to the build tree:"; cat "$tmp/stdout" >&2; fi
else fail "--debug-info exit $?"; cat "$tmp/stdout" "$tmp/stderr" >&2; fi
expect_quiet --debug-info
status=0; run --frobnicate || status=$?
[ "$status" -eq 2 ] || fail "an unknown flag exits $status, not 2"
[ "$(wc -l <"$tmp/stderr")" -eq 1 ] && grep -q -- "--frobnicate" "$tmp/stderr" || fail "unknown flag message: $(cat "$tmp/stderr")"

# Icons: the PNG at every declared size (and of that size), the scalable and symbolic ones.
hicolor="$root/usr/share/icons/hicolor"
for size in "${sizes[@]}"; do
  png="$hicolor/${size}x${size}/apps/app.tessaron.Tessaron.png"
  if [ ! -f "$png" ]; then fail "icon missing: ${png#$root}"; continue; fi
  got=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "not-png")' "$png")
  [ "$got" = "${size}x${size}" ] || fail "${png#$root} is $got"
done
for svg in scalable/apps/app.tessaron.Tessaron.svg symbolic/apps/app.tessaron.Tessaron-symbolic.svg \
           symbolic/apps/app.tessaron.Tessaron-attention-symbolic.svg \
           symbolic/apps/app.tessaron.Tessaron-figma-closed-symbolic.svg; do
  [ -s "$hicolor/$svg" ] && grep -q "<path " "$hicolor/$svg" || fail "icon missing or empty: $svg"
done
grep -qx "Icon=app.tessaron.Tessaron" "$desktop" || fail "desktop entry names another icon"

# Nothing installed refers to the build or source tree.
if grep -rlF -e "$build" -e "$source_dir" "$root" >"$tmp/refs"; then fail "files refer to the build tree:"; cat "$tmp/refs" >&2; fi

# lintian: no error (warnings and notes are printed for a human look).
if ! lintian --fail-on error --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1; then
  fail "lintian reports errors"
fi
cat "$tmp/lintian.log"

if [ "$failures" -gt 0 ]; then echo "$failures check(s) failed" >&2; exit 1; fi
echo "package $(basename "$deb") passes ($(du -k "$deb" | cut -f1) KB)"
