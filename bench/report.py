#!/usr/bin/env python3
"""Prints the benchmark figures and the instruction counts as one table.

Arguments: the JSON of qx_bench (with repetitions: medians are used), the text that
qx_bench_count printed (name and blocks per dump), and the callgrind dump files of that run.
Without dump files the instruction column stays empty.
"""

import json
import re
import sys

FILL_LENGTHS = [16, 64, 256, 1024, 4096]
STATES = ["working", "counting_down", "asleep", "idle"]
MODE_EVENTS = [1, 4, 16, 64]
PIN_COUNTS = [2, 16, 256]
PROBE_EVENTS = 16
BLOCK = 64
# Throughput targets: the least share of memset's at these lengths.
FILL_TARGETS = {64: 0.75, 256: 0.9, 1024: 0.9, 4096: 0.9}


def medians(path):
    with open(path) as source:
        runs = json.load(source)["benchmarks"]
    times = {}
    for run in runs:
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
            continue
        if run.get("error_occurred"):
            sys.exit("benchmark %s failed: %s" % (run["run_name"], run.get("error_message")))
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[run["time_unit"]]
        times[run["run_name"]] = run["real_time"] * scale
    return times


def instructions(counted_path, dumps):
    blocks = {}
    with open(counted_path) as counted:
        for line in counted:
            name, times = line.split()
            blocks[name] = int(times)
    per_block = {}
    for dump in dumps:
        name, total = None, None
        with open(dump) as source:
            for line in source:
                match = re.match(r"desc: Trigger: Client Request: (\S+)", line)
                if match:
                    name = match.group(1)
                match = re.match(r"(summary|totals): (\d+)", line)
                if match and total is None:
                    total = int(match.group(2))
        if name in blocks and total is not None:
            per_block[name] = total / blocks[name]
    return per_block


def main():
    times = medians(sys.argv[1])
    counts = instructions(sys.argv[2], sys.argv[3:]) if len(sys.argv) > 2 else {}

    def t(name):
        return times[name]

    def i(name):
        return counts.get(name)

    rows = []

    def row(what, ns, instr, reference="", ratio="", target="", verdict=""):
        rows.append([what, "%.1f" % ns if ns is not None else "",
                     "%.0f" % instr if instr is not None else "", reference, ratio, target,
                     verdict])

    def verdict(ok):
        return "met" if ok else "NOT met"

    fill = lambda n: "fill/nanfall/%d" % n
    for n in FILL_LENGTHS:
        ns = t(fill(n))
        memset = t("fill/memset/%d" % n)
        share = memset / ns
        gbps = n * 4 / ns
        target = FILL_TARGETS.get(n)
        row("fill N=%d (%.1f GB/s)" % (n, gbps), ns, i(fill(n)),
            "memset %.1f ns, fill_n %.1f ns" % (memset, t("fill/fill_n/%d" % n)),
            "%.2f of memset" % share, ">= %.2f" % target if target else "",
            verdict(share >= target) if target else "")

    bare = t("fill/memset/%d" % BLOCK)
    bare_instr = i("fill/memset/%d" % BLOCK)
    fill16 = t(fill(16))
    for state in STATES:
        name = fill(BLOCK) if state == "working" else "block/" + state
        ns, instr = t(name), i(name)
        over = "%+.1f ns" % (ns - bare)
        if instr is not None and bare_instr is not None:
            over += ", %+.0f instr" % (instr - bare_instr)
        if state == "asleep":
            row("block of 64, asleep", ns, instr, "fill N=16 %.1f ns%s" % (
                fill16, ", %.0f instr" % i(fill(16)) if i(fill(16)) is not None else ""),
                "%.2f of fill 16" % (ns / fill16), "< 1 (time)", verdict(ns < fill16))
        else:
            row("block of 64, %s" % state.replace("_", " "), ns, instr,
                "over memset of 64: " + over)

    row("floor: empty process of a plugin on no framework", t("block/empty_plugin"),
        i("block/empty_plugin"), "the least a host's call costs")

    countdown, countdown_instr = t("block/counting_down"), i("block/counting_down")
    for k in MODE_EVENTS:
        name = "events/%d" % k
        per_event = (t(name) - countdown) / k
        per_event_instr = (i(name) - countdown_instr) / k if i(name) is not None else None
        row("one Mode event, %d in a block of 64" % k, per_event, per_event_instr,
            "block %.0f ns" % t(name), "", "linear in events")

    for pins in PIN_COUNTS:
        full, empty = "pins/%d/events:%d" % (pins, PROBE_EVENTS), "pins/%d/events:0" % pins
        per_event = (t(full) - t(empty)) / PROBE_EVENTS
        per_event_instr = ((i(full) - i(empty)) / PROBE_EVENTS
                           if i(full) is not None and i(empty) is not None else None)
        row("one value event, probe with %d pins" % pins, per_event, per_event_instr, "", "",
            "log in pins")

    row("start-up: load, MP_GetFactory, create, first block, release, unload",
        t("startup/load_to_unload"), i("startup/load_to_unload"))
    row("create, first block, release (module loaded)", t("startup/create_to_release"),
        i("startup/create_to_release"))

    header = ["Measurement", "ns", "Instructions", "Compared with", "Ratio", "Target", "Result"]
    widths = [max(len(r[c]) for r in rows + [header]) for c in range(len(header))]
    line = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


if __name__ == "__main__":
    main()
