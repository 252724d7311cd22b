#!/usr/bin/env bash
# Tessaron's idle footprint next to the floor: the least a Qt 6 tray program with a hidden panel costs
# (bench/tray_floor/tray_floor.cpp), and its wake-ups next to a plain Qt program with the same cadence
# (bench/cadence_floor: a one-second timer and an engine run every 15 s), all in one run. By hand, not by ctest:
#   bench/app_footprint.sh [build folder, default build]
# Environment: SETTLE (seconds before measuring, default 10), WINDOW (seconds measured, default 30),
# CALLGRIND=0 to skip the instruction counts, KEEP=folder to keep the callgrind files and each program's /proc/PID/smaps there.
#
# Conditions, the same for both programs, all private to this run:
# - an Xvfb display, a session bus (dbus-daemon) with the accessibility bus launcher on it, accessibility
#   off (no screen reader), HOME and XDG_* folders in a temporary directory;
# - a tray: a headless X server has none, and Qt then reports no tray, so the application would show its
#   status panel as a window. bench/tray_floor/tray_host.cpp stands in for the desktop's tray by owning
#   org.kde.StatusNotifierWatcher, the D-Bus tray protocol Qt uses first on Linux; both programs put their
#   icon there (the script checks that each registered one) and both keep their panel hidden (the script
#   checks that neither has a visible window);
# - the application with setup done: the stand-in engine (tools/sim-engine) in scenario "done" and the
#   two preferences a finished setup leaves (permission step skipped, plugin seen), so it starts tray
#   only; Figma closed, as both the engine and the process list say (were they to disagree, the status
#   icon would change with every engine run); telemetry off, the release feed pointed at a closed local
#   port.
#
# Figures:
# - resident memory: VmRSS (/proc/PID/status) and Pss (/proc/PID/smaps_rollup: shared pages divided
#   among their users), after SETTLE seconds plus the window; the goal is on VmRSS;
# - wake-ups per second: context switches of all threads over the window (see bench/proc_sample.py);
#   the application's one-second model tick accounts for one of them;
# - start-up instructions: each program alone under callgrind from its first instruction until it has
#   gone idle (under 10% of one core for 2 s), then stopped with SIGUSR1, which neither program handles,
#   so nothing of a clean shutdown is counted; the few idle seconds before the stop are included. The
#   application checks for a newer release at launch, and any request through Qt's network stack sets up
#   its TLS library first (in production the check is HTTPS anyway); the table shows that part apart.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "${1:-build}" && pwd)
settle=${SETTLE:-10}
window=${WINDOW:-30}
sample="$root/bench/proc_sample.py"

cmake --build "$build" --target tessaron sim-engine tray_floor tray_host cadence_floor >/dev/null
app_bin="$build/bin/tessaron"
floor_bin="$build/bench/tray_floor/tray_floor"
host_bin="$build/bench/tray_floor/tray_host"
cadence_bin="$build/bench/cadence_floor/cadence_floor"

work=$(mktemp -d "${TMPDIR:-/tmp}/tessaron-footprint.XXXXXX")
chmod 700 "$work"
pids=()
stop_all() {
  local pid child
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    for child in $(pgrep -P "$pid" 2>/dev/null || true); do kill "$child" 2>/dev/null || true; done
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stop_all EXIT

# Waits up to 10 s for a file to have a first line, then prints it.
first_line() {
  for _ in $(seq 1 100); do
    if [ -s "$1" ] && [ "$(wc -l <"$1")" -ge 1 ]; then
      head -n 1 "$1"
      return 0
    fi
    sleep 0.1
  done
  echo "no output in $1" >&2
  return 1
}

mkdir -p "$work/home" "$work/runtime" "$work/config/tessaron" "$work/data" "$work/cache"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export GSETTINGS_BACKEND=memory QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP QT_QPA_PLATFORMTHEME AT_SPI_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON
unset SESSION_MANAGER

Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp -noreset >"$work/display" 2>/dev/null &
pids+=($!)
export DISPLAY=":$(first_line "$work/display")"
dbus-daemon --session --nofork --nopidfile --print-address=1 >"$work/bus" 2>/dev/null &
pids+=($!)
DBUS_SESSION_BUS_ADDRESS=$(first_line "$work/bus")
export DBUS_SESSION_BUS_ADDRESS
/usr/libexec/at-spi-bus-launcher >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.1
done
"$host_bin" >"$work/tray" &
pids+=($!)
[ "$(first_line "$work/tray")" = ready ]

export TESSARON_CLI="$build/tools/sim-engine/sim-engine"
export TESSARON_SIM_STATE="$work/sim-state.json"
export TESSARON_SOCKET="$work/runtime/app.sock"
export TESSARON_TELEMETRY=0
export TESSARON_RELEASES_URL="http://127.0.0.1:9/releases/latest"
"$TESSARON_CLI" scenario done >/dev/null
"$TESSARON_CLI" set /figma/running false >/dev/null
printf '[General]\naccessSkipped=true\npluginSeen=true\n' >"$work/config/tessaron/tessaron.conf"

visible_windows() {
  { xdotool search --onlyvisible --pid "$1" 2>/dev/null || true; } | wc -l
}

echo "== idle run: settle ${settle}s, measure ${window}s (load: $(cut -d' ' -f1-3 /proc/loadavg))"
"$app_bin" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
"$floor_bin" >"$work/floor.log" 2>&1 &
floor=$!
pids+=($floor)
# The same-cadence floor: a one-second timer and an engine run every 15 s, nothing else.
"$cadence_bin" "$TESSARON_CLI" >"$work/cadence.log" 2>&1 &
cadence=$!
pids+=($cadence)
sleep "$settle"
for who in app floor cadence; do
  pid=${!who}
  kill -0 "$pid" 2>/dev/null || { echo "the $who is not running:" >&2; cat "$work/$who.log" >&2; exit 1; }
done
items=$(grep -c '^item ' "$work/tray" || true)
[ "$items" -ge 2 ] || echo "!! expected two tray icons, the tray host saw $items" >&2
for who in app floor; do
  n=$(visible_windows "${!who}")
  [ "$n" -eq 0 ] || echo "!! the $who shows $n window(s): the measurement is not of a hidden panel" >&2
done
python3 "$sample" window "$window" app="$app" floor="$floor" cadence="$cadence" >"$work/idle.json"
if [ -n "${KEEP:-}" ]; then
  mkdir -p "$KEEP"
  cp "/proc/$app/smaps" "$KEEP/smaps.app"
  cp "/proc/$floor/smaps" "$KEEP/smaps.floor"
fi
kill "$app" "$floor" "$cadence"
wait "$app" "$floor" "$cadence" 2>/dev/null || true

app_ir=""
floor_ir=""
app_tls=0
floor_tls=0
if [ "${CALLGRIND:-1}" != 0 ]; then
  for who in app floor; do
    bin_var=${who}_bin
    echo "== ${who} under callgrind"
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.$who" "${!bin_var}" \
      >"$work/cg-$who.log" 2>&1 &
    pid=$!
    pids+=($pid)
    sleep 3
    python3 "$sample" idle "$pid" 2 180 || echo "!! the $who did not go idle within 180 s" >&2
    kill -USR1 "$pid"
    wait "$pid" 2>/dev/null || true
    [ -z "${KEEP:-}" ] || { mkdir -p "$KEEP" && cp "$work/cg.$who" "$KEEP/"; }
    ir=$(sed -n 's/^totals: \([0-9]*\).*/\1/p' "$work/cg.$who")
    printf -v "${who}_ir" '%s' "$ir"
    tls=$(callgrind_annotate --inclusive=yes "$work/cg.$who" 2>/dev/null |
      sed -n 's/^ *\([0-9,]*\) .*QSslSocketPrivate::ensureInitialized().*/\1/p' | head -n 1 | tr -d ,)
    printf -v "${who}_tls" '%s' "${tls:-0}"
  done
fi

python3 - "$work/idle.json" "$app_ir" "$floor_ir" "$app_tls" "$floor_tls" <<'PY'
import json, sys
idle = json.load(open(sys.argv[1]))
app, floor = idle["app"], idle["floor"]
rows = [
    ("VmRSS (MB)", app["rss_kb"] / 1024, floor["rss_kb"] / 1024, "ratio", 1.5),
    ("Pss (MB)", app["pss_kb"] / 1024, floor["pss_kb"] / 1024, "ratio", None),
    ("wake-ups per second", app["wakeups_per_s"], floor["wakeups_per_s"], "absolute", 1.1),
    ("CPU ms per second", app["cpu_ms_per_s"], floor["cpu_ms_per_s"], "ratio", None),
    ("threads", app["threads"], floor["threads"], "ratio", None),
]
if sys.argv[2] and sys.argv[3]:
    app_ir, floor_ir, app_tls, floor_tls = (int(a) / 1e6 for a in sys.argv[2:6])
    rows.append(("start-up instructions (M)", app_ir, floor_ir, "ratio", 1.5))
    rows.append(("  of which TLS setup (M)", app_tls, floor_tls, "ratio", None))
    rows.append(("  without TLS setup (M)", app_ir - app_tls, floor_ir - floor_tls, "ratio", None))
print(f"{'figure':28}{'app':>12}{'floor':>12}{'ratio':>9}  {'goal':12}result")
for name, a, f, kind, goal in rows:
    ratio = a / f if f else float("inf")
    if goal is None:
        target, met = "-", ""
    elif kind == "ratio":
        target, met = f"<= {goal}x", "met" if ratio <= goal else "MISSED"
    else:
        target, met = f"<= {goal}/s", "met" if a <= goal else "MISSED"
    print(f"{name:28}{a:>12.2f}{f:>12.2f}{ratio:>9.2f}  {target:12}{met}")
cadence = idle["cadence"]
ratio = app["wakeups_per_s"] / cadence["wakeups_per_s"] if cadence["wakeups_per_s"] else float("inf")
print(f"{'wake-ups vs same cadence':28}{app['wakeups_per_s']:>12.2f}{cadence['wakeups_per_s']:>12.2f}{ratio:>9.2f}  "
      f"{'<= 1.1x':12}{'met' if ratio <= 1.1 else 'MISSED'}")
for who in ("app", "floor", "cadence"):
    threads = ", ".join(f"{t} {w}" for t, w in idle[who]["wakeups_by_thread"].items()) or "none"
    print(f"wake-ups per second by thread, {who}: {threads}")
PY
