#!/usr/bin/env python3
"""Reads a running process's footprint from /proc for bench/app_footprint.sh.

  proc_sample.py window SECONDS NAME=PID ...   memory at the end and wake-ups over the window, as JSON
  proc_sample.py idle PID [QUIET] [LIMIT]      returns once PID has used under 10% of one core for
                                               QUIET seconds in a row (default 2), at most LIMIT (120)

Wake-ups: every time a thread blocks (poll, futex, read …) and later runs again the kernel counts a
voluntary context switch; a thread that is preempted counts an involuntary one. Their sum over all
threads is the number of times the process was scheduled back in, which is what costs power on an idle
machine. Threads can come and go during the window (thread pools), so each thread's counters are read
every 0.2 s and the last value seen of a thread that ended still counts.
"""
import json
import os
import sys
import time

TICK = os.sysconf("SC_CLK_TCK")


def thread_name(pid, tid):
    try:
        with open(f"/proc/{pid}/task/{tid}/comm") as f:
            return f.read().strip()
    except (FileNotFoundError, ProcessLookupError):
        return "?"


def thread_switches(pid):
    out = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return out
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            out[tid] = int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"])
        except (FileNotFoundError, ProcessLookupError, KeyError, ValueError):
            pass
    return out


def kb_field(path, name):
    with open(path) as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def window(seconds, named):
    first = {name: thread_switches(pid) for name, pid in named.items()}
    last = {name: dict(v) for name, v in first.items()}
    names = {name: {tid: thread_name(pid, tid) for tid in first[name]} for name, pid in named.items()}
    cpu0 = {name: cpu_seconds(pid) for name, pid in named.items()}
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        time.sleep(0.2)
        for name, pid in named.items():
            now = thread_switches(pid)
            for tid in now.keys() - names[name].keys():
                names[name][tid] = thread_name(pid, tid)
            last[name].update(now)
    elapsed = time.monotonic() - start
    result = {}
    for name, pid in named.items():
        per_thread = {}
        for tid, count in last[name].items():
            thread = names[name].get(tid, "?")
            per_thread[thread] = per_thread.get(thread, 0) + (count - first[name].get(tid, 0)) / elapsed
        switches = sum(count - first[name].get(tid, 0) for tid, count in last[name].items())
        result[name] = {
            "rss_kb": kb_field(f"/proc/{pid}/status", "VmRSS"),
            "pss_kb": kb_field(f"/proc/{pid}/smaps_rollup", "Pss"),
            "threads": len(os.listdir(f"/proc/{pid}/task")),
            "threads_seen": len(last[name]),
            "wakeups_per_s": switches / elapsed,
            "cpu_ms_per_s": 1000 * (cpu_seconds(pid) - cpu0[name]) / elapsed,
            "wakeups_by_thread": {t: round(w, 2) for t, w in sorted(per_thread.items()) if w > 0},
        }
    print(json.dumps(result))


def idle(pid, quiet, limit):
    start = time.monotonic()
    calm = 0.0
    before = cpu_seconds(pid)
    while time.monotonic() - start < limit:
        time.sleep(0.5)
        now = cpu_seconds(pid)
        calm = calm + 0.5 if now - before < 0.05 else 0.0
        before = now
        if calm >= quiet:
            return 0
    return 1


if __name__ == "__main__":
    if sys.argv[1] == "window":
        window(float(sys.argv[2]), {a.split("=")[0]: int(a.split("=")[1]) for a in sys.argv[3:]})
    elif sys.argv[1] == "idle":
        args = sys.argv[2:] + [None, None]
        sys.exit(idle(int(args[0]), float(args[1] or 2), float(args[2] or 120)))
