#!/usr/bin/env bash
# Runs the application for a while against each of five misbehaving engines and prints, per engine, what
# it holds at the start and at the end: resident memory, threads, open descriptors, child processes,
# zombies among them, and stray processes of the engine left anywhere (all should stay flat), with the
# resident memory at every minute in between, so that growth without bound shows apart from a plateau.
# By hand, not by ctest (it takes MINUTES per engine):
#   bench/engine_soak.sh [build folder, default build]
# Environment: MINUTES per engine (default 10), CASES (default "flood hang child garbage exit3"),
# PARALLEL=1 to run every case at once (each app has a home, socket and engine of its own).
#
# The engines (each a /bin/sh script, run by the app every 3 s while it has no report):
#   flood    prints 1 GiB of zeros, then exits
#   hang     ignores SIGTERM and never ends (the app's 90-second deadline, then SIGKILL after the grace)
#   child    ignores SIGTERM and waits for a child of its own that holds its output and ignores SIGTERM too
#   garbage  prints 5 KB of random bytes
#   exit3    prints nothing and exits with status 3
# The app runs on the offscreen platform with HOME, XDG folders, socket and settings in a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
minutes=${MINUTES:-10}
cases=${CASES:-flood hang child garbage exit3}
parallel=${PARALLEL:-0}

# The app binary is built by its path: the target name "tessaron" also names the engine program.
cmake --build "$build" --target bin/tessaron >/dev/null
app_bin="$build/bin/tessaron"

work=$(mktemp -d "${TMPDIR:-/tmp}/tessaron-soak.XXXXXX")
chmod 700 "$work"
cleanup() {
  for pidfile in "$work"/*/app.pid; do
    [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  # Whatever of this run's engines is still there (their command lines hold this run's own folder).
  for p in $(pgrep -f "$work/" || true); do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

engine_body() {
  local sleeper=$2
  case "$1" in
    flood) echo 'exec head -c 1073741824 /dev/zero' ;;
    hang) echo "trap '' TERM; while :; do \"$sleeper\" 1; done" ;;
    child) echo "trap '' TERM; \"$sleeper\" 3000 & wait" ;;
    garbage) echo 'head -c 5000 /dev/urandom' ;;
    exit3) echo 'exit 3' ;;
  esac
}

# Processes of a case's engine or its children anywhere on the machine, running (not zombies).
strays_of() {
  local n=0 p state
  for p in $(pgrep -f "$1/(engine|soak-sleeper)" || true); do
    state=$(awk '{print $3}' "/proc/$p/stat" 2>/dev/null || echo Z)
    [ "$state" = Z ] || n=$((n + 1))
  done
  echo "$n"
}

# rss_kb threads fds children zombies strays
figures() {
  local pid=$1 case_dir=$2 rss threads fds children zombies
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
  threads=$(awk '/^Threads/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
  fds=$(ls "/proc/$pid/fd" 2>/dev/null | wc -l)
  children=0
  zombies=0
  for child in $(pgrep -P "$pid" || true); do
    state=$(awk '{print $3}' "/proc/$child/stat" 2>/dev/null || echo gone)
    if [ "$state" = Z ]; then zombies=$((zombies + 1)); elif [ "$state" != gone ]; then children=$((children + 1)); fi
  done
  echo "$rss $threads $fds $children $zombies $(strays_of "$case_dir")"
}

mb() { echo "$1/1024" | bc -l | xargs printf '%.1f'; }

# Runs one case and writes its table row and its memory by minute to $case_dir/result.
soak_case() {
  local name=$1 case_dir="$work/$1" app
  mkdir -p "$case_dir/home" "$case_dir/runtime" "$case_dir/config"
  chmod 700 "$case_dir/runtime"
  # A copy of sleep under a name of its own, so the engines' children can be counted wherever they end up.
  cp "$(command -v sleep)" "$case_dir/soak-sleeper"
  printf '#!/bin/sh\n%s\n' "$(engine_body "$name" "$case_dir/soak-sleeper")" >"$case_dir/engine"
  chmod +x "$case_dir/engine"
  HOME="$case_dir/home" XDG_RUNTIME_DIR="$case_dir/runtime" XDG_CONFIG_HOME="$case_dir/config" \
    XDG_DATA_HOME="$case_dir/data" XDG_CACHE_HOME="$case_dir/cache" QT_QPA_PLATFORM=offscreen \
    TESSARON_CLI="$case_dir/engine" TESSARON_SOCKET="$case_dir/runtime/app.sock" TESSARON_TELEMETRY=0 \
    TESSARON_RELEASES_URL="http://127.0.0.1:9/releases/latest" TESSARON_TELEMETRY_ORIGIN="http://127.0.0.1:9" \
    "$app_bin" >"$case_dir/app.log" 2>&1 &
  app=$!
  echo "$app" >"$case_dir/app.pid"
  sleep 10
  local rss0 thr0 fd0 ch0 z0 s0 rss thr fd ch z s rss1 thr1 fd1 ch1 z1 s1
  read -r rss0 thr0 fd0 ch0 z0 s0 <<<"$(figures "$app" "$case_dir")"
  local most_children=$ch0 most_strays=$s0 most_threads=$thr0 most_fds=$fd0 most_rss=$rss0
  local started=$SECONDS next_minute=60 by_minute
  by_minute=$(mb "$rss0")
  local end=$((SECONDS + minutes * 60 - 10))
  while [ $SECONDS -lt $end ]; do
    sleep 5
    kill -0 "$app" 2>/dev/null || { echo "!! the app ended during '$name':" >&2; tail -5 "$case_dir/app.log" >&2; break; }
    read -r rss thr fd ch z s <<<"$(figures "$app" "$case_dir")"
    [ "$ch" -le "$most_children" ] || most_children=$ch
    [ "$s" -le "$most_strays" ] || most_strays=$s
    [ "$thr" -le "$most_threads" ] || most_threads=$thr
    [ "$fd" -le "$most_fds" ] || most_fds=$fd
    [ "$rss" -le "$most_rss" ] || most_rss=$rss
    if [ $((SECONDS - started + 10)) -ge $next_minute ]; then
      by_minute="$by_minute $(mb "$rss")"
      next_minute=$((next_minute + 60))
    fi
  done
  read -r rss1 thr1 fd1 ch1 z1 s1 <<<"$(figures "$app" "$case_dir" 2>/dev/null || echo "0 0 0 0 0 0")"
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  rm -f "$case_dir/app.pid"
  sleep 3
  {
    printf '%-8s %7s MB %7s MB %7s MB %3s->%-3s(%s) %3s->%-3s(%s) %2s->%-2s(%s) %3s->%-3s %2s->%-2s(%s)\n' "$name" \
      "$(mb "$rss0")" "$(mb "$rss1")" "$(mb "$most_rss")" "$thr0" "$thr1" "$most_threads" "$fd0" "$fd1" \
      "$most_fds" "$ch0" "$ch1" "$most_children" "$z0" "$z1" "$s0" "$s1" "$most_strays"
    echo "         RSS at each minute (MB): $by_minute"
    echo "         after the app quit: $(strays_of "$case_dir") process(es) of the engine left"
  } >"$case_dir/result"
}

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$parallel" = 1 ]; then
  for name in $cases; do soak_case "$name" & done
  wait
else
  for name in $cases; do soak_case "$name"; done
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %10s %10s %10s %12s %12s %11s %8s %9s  %s\n' engine "RSS start" "RSS end" "RSS most" threads fds \
  children zombies strays "(start -> end (most seen))"
for name in $cases; do cat "$work/$name/result" 2>/dev/null || echo "$name: no result"; done
