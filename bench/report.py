#!/usr/bin/env python3
"""Prints the benchmark figures and the instruction counts as two tables: Nanfall beside
its floor (the same plugin written by hand in C on no framework), and the fill and start-up
figures beside memset.

Arguments: the JSON of qx_bench (with repetitions: medians are used), the text that
qx_bench_count printed (name and blocks per dump), and the callgrind dump files of that run.
Without dump files the instruction columns stay empty and no instruction target is judged.
"""

import json
import re
import sys

FILL_LENGTHS = [16, 64, 256, 1024, 4096]
STATES = ["counting_down", "asleep", "idle"]
MODE_EVENTS = [1, 4, 16, 64]
PIN_COUNTS = [2, 16, 256]
PROBE_EVENTS = 16
BLOCK = 64
# Throughput targets: the least share of memset's at these lengths.
FILL_TARGETS = {64: 0.75, 256: 0.9, 1024: 0.9, 4096: 0.9}
# The framework's cost over the floor, in instructions: at most this many more per block...
OVER_FLOOR = {"block/counting_down": 10, "block/asleep": 3, "block/idle": 2,
              "fill/nanfall/64": 6, "fill/nanfall/256": 6}
# ...and per Mode event at most this multiple of the floor's, at these event counts.
EVENT_RATIO = 1.5
EVENT_TARGETS = [1, 16, 64]


def floor(name):
    return "floor/" + name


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


def fmt(value, digits=0):
    return "" if value is None else "%.*f" % (digits, value)


def print_table(header, rows):
    widths = [max(len(r[c]) for r in rows + [header]) for c in range(len(header))]
    line = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def main():
    times = medians(sys.argv[1])
    counts = instructions(sys.argv[2], sys.argv[3:]) if len(sys.argv) > 2 else {}
    t = times.get
    i = counts.get
    verdict = lambda ok: "met" if ok else "NOT met"

    # Nanfall beside its floor. Per event: the block's figure above the event-free
    # counting-down block of the same plugin, divided by the events.
    compared = []

    def compare(what, ns, floor_ns, instr, floor_instr, target="", result=""):
        ratio = "%.2f" % (ns / floor_ns) if ns and floor_ns else ""
        over = ""
        if instr is not None and floor_instr is not None:
            over = "%+.0f (%.2fx)" % (instr - floor_instr, instr / floor_instr)
        compared.append([what, fmt(ns, 1), fmt(floor_ns, 1), ratio, fmt(instr), fmt(floor_instr),
                         over, target, result])

    for state in STATES:
        name = "block/" + state
        limit = OVER_FLOOR[name]
        met = ""
        if i(name) is not None and i(floor(name)) is not None:
            met = verdict(i(name) - i(floor(name)) <= limit)
        compare("block of %d, %s" % (BLOCK, state.replace("_", " ")), t(name), t(floor(name)),
                i(name), i(floor(name)), "<= floor %+d instr" % limit, met)
    for n in FILL_LENGTHS:
        name = "fill/nanfall/%d" % n
        limit = OVER_FLOOR.get(name)
        met = ""
        if limit is not None and i(name) is not None and i(floor(name)) is not None:
            met = verdict(i(name) - i(floor(name)) <= limit)
        compare("block of %d, streaming (fill)" % n, t(name), t(floor(name)), i(name),
                i(floor(name)), "<= floor %+d instr" % limit if limit is not None else "", met)
    for k in MODE_EVENTS:
        name = "events/%d" % k
        ns = (t(name) - t("block/counting_down")) / k
        floor_ns = (t(floor(name)) - t(floor("block/counting_down"))) / k
        instr = floor_instr = None
        if i(name) is not None and i(floor(name)) is not None:
            instr = (i(name) - i("block/counting_down")) / k
            floor_instr = (i(floor(name)) - i(floor("block/counting_down"))) / k
        target = met = ""
        if k in EVENT_TARGETS:
            target = "<= %.1fx floor instr" % EVENT_RATIO
            if instr is not None:
                met = verdict(instr <= EVENT_RATIO * floor_instr)
        compare("one Mode event, %d in a block of %d" % (k, BLOCK), ns, floor_ns, instr,
                floor_instr, target, met)
    compare("create, first block, release (module loaded)", t("startup/create_to_release"),
            t(floor("startup/create_to_release")), i("startup/create_to_release"),
            i(floor("startup/create_to_release")))

    print_table(["Nanfall beside the floor", "ns", "floor ns", "ratio", "Instructions",
                 "floor instr", "over floor", "Target", "Result"], compared)
    print()

    rows = []

    def row(what, ns, instr, reference="", ratio="", target="", result=""):
        rows.append([what, fmt(ns, 1), fmt(instr), reference, ratio, target, result])

    for n in FILL_LENGTHS:
        name = "fill/nanfall/%d" % n
        ns = t(name)
        memset = t("fill/memset/%d" % n)
        share = memset / ns
        target = FILL_TARGETS.get(n)
        row("fill N=%d (%.1f GB/s)" % (n, n * 4 / ns), ns, i(name),
            "memset %.1f ns, fill_n %.1f ns" % (memset, t("fill/fill_n/%d" % n)),
            "%.2f of memset" % share, ">= %.2f" % target if target else "",
            verdict(share >= target) if target else "")

    fill16 = t("fill/nanfall/16")
    asleep = t("block/asleep")
    row("block of 64, asleep", asleep, i("block/asleep"), "fill N=16 %.1f ns%s" % (
        fill16, ", %.0f instr" % i("fill/nanfall/16") if i("fill/nanfall/16") is not None else ""),
        "%.2f of fill 16" % (asleep / fill16), "< 1 (time)", verdict(asleep < fill16))
    row("empty process of a C++ plugin on no framework", t("block/empty_plugin"),
        i("block/empty_plugin"), "the least a host's call costs")

    # Logarithmic or better: the four doublings from 16 to 256 pins add at most what the
    # three from 2 to 16 add, per doubling, give or take eight instructions (a linear cost of
    # even a sixth of an instruction a pin fails it).
    per_pin_count = {}
    for pins in PIN_COUNTS:
        full, empty = "pins/%d/events:%d" % (pins, PROBE_EVENTS), "pins/%d/events:0" % pins
        ns = (t(full) - t(empty)) / PROBE_EVENTS
        instr = ((i(full) - i(empty)) / PROBE_EVENTS
                 if i(full) is not None and i(empty) is not None else None)
        per_pin_count[pins] = instr
        result = ""
        if pins == PIN_COUNTS[-1] and None not in per_pin_count.values():
            few, some, many = (per_pin_count[p] for p in PIN_COUNTS)
            result = verdict((many - some) / 4 <= max(some - few, 0) / 3 + 8)
        row("one value event, probe with %d pins" % pins, ns, instr, "", "", "log in pins",
            result)

    row("start-up: load, MP_GetFactory, create, first block, release, unload",
        t("startup/load_to_unload"), i("startup/load_to_unload"))

    print_table(["Measurement", "ns", "Instructions", "Compared with", "Ratio", "Target",
                 "Result"], rows)


if __name__ == "__main__":
    main()
