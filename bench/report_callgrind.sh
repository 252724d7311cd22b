#!/usr/bin/env bash
# Instructions per call of the report benchmark's cases, counted by callgrind (exact and repeatable,
# unlike timings), and the ratio of parse + derivation to the bare parse of the same bytes.
#   bench/report_callgrind.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target report_bench >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/cg.%p" \
  "$build/bench/report_bench" --callgrind >/dev/null 2>"$out/valgrind.log"
python3 - "$out" <<'PY'
import glob, re, sys
per_call = {}
for path in glob.glob(sys.argv[1] + "/cg.*"):
    text = open(path).read()
    desc = re.search(r"^desc: Trigger: Client Request: (\S+) x(\d+)$", text, re.M)
    total = re.search(r"^(?:totals|summary): (\d+)", text, re.M)
    if desc and total:
        per_call[desc.group(1)] = int(total.group(1)) / int(desc.group(2))
for name in sorted(per_call):
    print(f"{name:36} {per_call[name]:>14,.0f} instructions per call")
for size in ("10KB", "1MB"):
    bare, derive = per_call.get("bare/" + size), per_call.get("derive/" + size)
    if bare and derive:
        print(f"ratio parse+derivation / bare parse, {size}: {derive / bare:.3f}")
PY
