#!/usr/bin/env bash
# `tessaron status --json` against a floor: a minimal C++ program that prints the same report bytes.
# The app runs status every 3 seconds for as long as it runs. Realistic home (a throw-away one): a 2 MB
# ~/.claude.json and a config.toml that both hold our server, both agents on PATH, a Figma client that
# has been started, setup done, the real relay running with two plugin sessions.
# Goal: median wall time within 4x the floor. It prints the instructions of one run of each (callgrind),
# then wall and CPU time of both taking turns run by run, then hyperfine's wall times in rounds that take
# turns. By hand, not in ctest (a few minutes on a busy machine):
#   bench/engine_status_bench.sh [build folder] [runs per round]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
runs=${2:-300}
engine="$build/lib/tessaron/bin/tessaron"
[ -x "$engine" ] || { echo "build the engine first: cmake --build $build --target tessaron-engine tessaron-plugin" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is missing (scripts/install-deps installs it)" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tessaron-status-bench.XXXXXX")
home="$tmp/home"
sessions=""
cleanup() {
  [ -n "$sessions" ] && kill "$sessions" 2>/dev/null || true
  # The relay setup started for this home (found by its HOME), by process id.
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}; pid=${pid%/environ}
    if { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qx "HOME=$home" && grep -q relay "/proc/$pid/cmdline" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

base=$((44000 + RANDOM % 1000 * 3))
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" CODEX_HOME="$home/.codex"
export XDG_DATA_DIRS="$tmp/system" TESSARON_RELAY_PORTS="$base,$((base + 1)),$((base + 2))"
export PATH="$source_dir/node_modules/.bin:/usr/local/bin:/usr/bin:/bin"
unset XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS TESSARON_SOCKET TESSARON_FIGMA_APP APPIMAGE
mkdir -p "$home/.local/share/applications" "$home/.config/figma-linux" "$home/.codex" "$tmp/system"
printf '[Desktop Entry]\nType=Application\nName=Figma\nExec=/opt/figma-linux/figma-linux %%U\n' \
  >"$home/.local/share/applications/figma-linux.desktop"

# ~/.claude.json as a long-used one looks: many projects with their history, our server near the end.
python3 - "$home/.claude.json" "$engine" <<'PY'
import json, random, sys
random.seed(7)
words = "frame layout button token colour spacing header card modal icon grid text style variant".split()
projects = {}
i = 0
while len(json.dumps(projects)) < 1_950_000:
    i += 1
    projects[f"/home/ann/work/project-{i}"] = {
        "allowedTools": [], "history": [{"display": " ".join(random.choices(words, k=40)), "pastedContents": {}}
                                        for _ in range(20)],
        "mcpServers": {}, "hasTrustDialogAccepted": True, "lastCost": random.random()}
config = {"numStartups": 412, "installMethod": "npm", "autoUpdates": True, "projects": projects,
          "userID": "0" * 64, "mcpServers": {"tessaron": {"type": "stdio", "command": sys.argv[2], "args": ["mcp"], "env": {}}}}
open(sys.argv[1], "w").write(json.dumps(config, indent=2))
PY
cat >"$home/.codex/config.toml" <<EOT
model = "gpt-5-codex"
approval_policy = "on-request"

[projects."/home/ann/work"]
trust_level = "trusted"

[mcp_servers.tessaron]
command = "$engine"
args = ["mcp"]
EOT

"$engine" setup --json >"$tmp/setup.json" || true
node "$source_dir/bench/plugin_sessions.mjs" "$base" "$home/.tessaron/install-token" 2 &
sessions=$!
for _ in $(seq 1 100); do
  "$engine" status --json >"$tmp/report.json"
  python3 -c 'import json,sys; sys.exit(0 if len(json.load(open(sys.argv[1]))["openFiles"]) == 2 else 1)' "$tmp/report.json" && break
  sleep 0.1
done
python3 - "$tmp/report.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
print("report:", ", ".join(f'{s["id"]} {s["state"]}' for s in r["steps"]), "| open files:", len(r["openFiles"]),
      "| claude.json:", "2 MB")
assert len(r["openFiles"]) == 2, "the two plugin sessions did not show"
PY

# The floor: the same bytes from a C++ program that does nothing else.
python3 - "$tmp/report.json" "$tmp/floor.cpp" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
literal = "".join(f"\\x{b:02x}" for b in data)
open(sys.argv[2], "w").write('#include <cstdio>\n#include <string>\nint main() {\n'
    f'    const std::string report("{literal}", {len(data)});\n'
    '    std::fwrite(report.data(), 1, report.size(), stdout);\n    return 0;\n}\n')
PY
g++ -O2 -o "$tmp/floor" "$tmp/floor.cpp"
cmp -s <("$tmp/floor") <("$engine" status --json) || echo "note: the report changed between runs (sessions' times)"

# Instructions (callgrind, dynamic loading included): exact on a busy machine.
if command -v valgrind >/dev/null; then
  count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | sed -n 's/.*Collected : //p'; }
  fi=$(count "$tmp/floor"); si=$(count "$engine" status --json)
  python3 -c 'import sys; f, s = int(sys.argv[1]), int(sys.argv[2]); print(f"instructions: floor {f:,}, status {s:,}, ratio {s / f:.2f}x")' "$fi" "$si"
fi

# Both programs alternated run by run (the order swapped every other run), so a change in the machine's
# load weighs on both alike: wall time from start to reaping, CPU time (user + system) from the child's
# own resource usage (wait4).
python3 - "$tmp/floor" "$engine" "$runs" <<'PY'
import os, statistics, sys, time
floor, engine, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
programs = {"floor": [floor], "status": [engine, "status", "--json"]}
null = os.open(os.devnull, os.O_WRONLY)
def once(argv):
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, null, 1)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    assert os.waitstatus_to_exitcode(status) == 0, argv
    return wall * 1000, (usage.ru_utime + usage.ru_stime) * 1000
wall = {k: [] for k in programs}
cpu = {k: [] for k in programs}
for i in range(20):
    for argv in programs.values():
        once(argv)
load_before = os.getloadavg()[0]
for i in range(runs):
    for name in (("floor", "status") if i % 2 == 0 else ("status", "floor")):
        w, c = once(programs[name])
        wall[name].append(w)
        cpu[name].append(c)
load_after = os.getloadavg()[0]
for name in programs:
    print(f"{name:6s} wall median {statistics.median(wall[name]):.2f} ms, CPU median {statistics.median(cpu[name]):.2f} ms,"
          f" CPU mean {statistics.fmean(cpu[name]):.2f} ms ({runs} runs)")
ratio = lambda d, f: f(d["status"]) / f(d["floor"])
print(f"ratio  wall {ratio(wall, statistics.median):.2f}x, CPU {ratio(cpu, statistics.median):.2f}x (median),"
      f" {ratio(cpu, statistics.fmean):.2f}x (mean); load average {load_before:.1f} -> {load_after:.1f} on {os.cpu_count()} cores")
PY
# hyperfine in short rounds that take turns, for its own view of the wall time.
rounds=10
for round in $(seq 1 $rounds); do
  hyperfine -N --style none --warmup 5 --runs $(( (runs + rounds - 1) / rounds )) --export-json "$tmp/round$round.json" \
    "$tmp/floor" "$engine status --json" >/dev/null 2>>"$tmp/hyperfine.err"
done
python3 - "$tmp"/round*.json <<'PY'
import json, statistics, sys
times = {"floor": [], "status": []}
for f in sys.argv[1:]:
    for r in json.load(open(f))["results"]:
        times["floor" if r["command"].endswith("/floor") else "status"] += r["times"]
f, s = (statistics.median(times[k]) * 1000 for k in ("floor", "status"))
print(f"hyperfine: floor median {f:.2f} ms, status median {s:.2f} ms over {len(times['floor'])} runs each,"
      f" ratio {s / f:.2f}x (goal: within 4x)")
PY
