#!/usr/bin/python3
"""Runs qxhost challenge on modules whose verdicts are known, as a user would, and checks the
table it prints, the JSON document it writes (read with Python's json) and its SVG plot
(rendered to PNG with rsvg-convert).

    check_challenge.py --qxhost QXHOST [--wine-run WINE_RUN --prefix PREFIX] [--source MODULE]
                       --scratch DIR NAME=MODULE...

Each NAME is a key of EXPECTED below, the verdict of every stimulus for that module, or a
module that OPTION_RUNS names (a source that crashes); OPTION_RUNS adds runs with options. With
--wine-run the tool runs under wine through that script, with the Windows builds. The plot must
say each row's verdict as the table does.
"""

import argparse
import concurrent.futures
import json
import os
import re
import struct
import subprocess
import sys

STIMULI = ["nan", "+inf", "-inf", "zero", "snan", "-nan", "-0", "subnormal-min",
           "subnormal-max", "max", "nan-impulse"]
VERDICTS = {"ok", "recovers", "poisoned", "non-finite", "overflow", "stuck", "converging",
            "not-comparable", "unstable", "stays-asleep", "unobserved", "crashed", "hung",
            "source-failed"}
FAILING = {"crashed", "hung", "poisoned", "non-finite", "unstable", "stays-asleep", "source-failed"}
# Verdicts that come with no measures.
UNMEASURED = {"crashed", "hung", "source-failed"}

# The verdict of every stimulus, stimulus by stimulus in STIMULI's order. A trailing "+slow"
# asks for the slow flag, and a trailing "?" leaves it open: the examples do real arithmetic,
# whose cost on subnormal numbers depends on the processor. Every other result must not be slow.
NON_FINITE = ["nan", "+inf", "-inf", "snan", "-nan", "nan-impulse"]


def by_stimulus(default, special=None):
    """The verdicts in STIMULI's order: those of special by stimulus name, default for the
    rest."""
    return [(special or {}).get(stimulus, default) for stimulus in STIMULI]


def non_finite_then(verdict, finite, special=None):
    """verdict for every non-finite stimulus, finite for the rest, special over both."""
    return by_stimulus(finite, {**{s: verdict for s in NON_FINITE}, **(special or {})})


EXPECTED = {
    "lowpass": non_finite_then("poisoned?", "ok?"),
    "moving_average": non_finite_then("recovers?", "ok?", {"max": "overflow?"}),
    "guarded_lowpass": ["ok?"] * 11,
    "echo": ["ok?"] * 11,
    "envelope_follower": by_stimulus("ok?", {"+inf": "stuck?", "-inf": "stuck?", "max": "stuck?"}),
    "crash_on_nan": by_stimulus("ok", {"nan": "crashed", "snan": "crashed", "-nan": "crashed",
                                 "nan-impulse": "crashed"}),
    "spin_on_infinity": by_stimulus("ok", {"+inf": "hung", "-inf": "hung", "max": "hung"}),
    "slow_on_subnormal": by_stimulus("ok", {"subnormal-min": "ok+slow",
                                        "subnormal-max": "ok+slow"}),
    # Memory longer than the old fixed tail: the delayed NaN comes out 2 s later, and after it
    # the line is clean.
    "long_delay": non_finite_then("recovers", "ok"),
    # A NaN goes round for ever; an infinity too, and max overflows into one.
    "feedback_comb": non_finite_then("poisoned", "ok", {"max": "poisoned"}),
    "reverb_tail": non_finite_then("poisoned", "ok", {"max": "poisoned"}),
    # The mute comes for good and reaches every instance: never back with a twin that lives
    # apart from the plugin.
    "module_mute": non_finite_then("stuck", "ok"),
    "instance_noise": ["not-comparable"] * 11,
    # 0/0 in the silence of zero and -0; an infinity's 1/inf is 0 and a NaN is never a peak.
    "silence_normaliser": by_stimulus("ok", {"zero": "non-finite", "-0": "non-finite"}),
    # Fifty times the work from the first NaN on, in the tail too (a NaN-impulse's NaN is the
    # stimulus phase's last sample, so all of its work lies in the tail).
    "slow_after_nan": by_stimulus("ok", {"nan": "ok+slow", "snan": "ok+slow", "-nan": "ok+slow",
                                   "nan-impulse": "ok+slow"}),
    # 2 * max overflows, but a loud level of 16 doubles to a finite 32: float's own limit.
    "doubler": by_stimulus("ok", {"max": "overflow"}),
    # NaN beyond [-1, 1]: out of the largest float as out of a loud 16, so not an overflow.
    "arcsine_shaper": by_stimulus("ok", {"max": "non-finite"}),
    # Infinite on the clean signal alone, the twin as much as the plugin: no stimulus is to blame.
    "runaway_feedback": ["unstable"] * 11,
    # The module-wide mute's shape, latching only when a setting asks: nothing latches here.
    "latch_by_mode": ["ok"] * 11,
    # Asleep of its own from its first block on, its input streaming: nothing to judge, also
    # where the source's stimulus comes with the notice that the input stopped.
    "asleep": ["unobserved"] * 11,
    # A control output, but no value ever sent on it.
    "no_output": ["unobserved"] * 11,
    # The source's stimuli (nan, +inf, -inf, zero) stop its input's streaming: the framework's
    # gain sleeps on it, holding what it last wrote, and wakes for the clean tail; the
    # stimuli of the tool's own stream on.
    "sleeping_gain": ["ok"] * 11,
    # Sleeps where the sleeping gain does, and does not wake for the tail.
    "never_wakes": by_stimulus("ok", {s: "stays-asleep" for s in ["nan", "+inf", "-inf",
                                                                  "zero"]}),
    # Sleeps where never_wakes does and wakes for the tail, its output NaN from then on: judged
    # on what it gives awake, not on what it held asleep. Its cost in the stimulus rests on the
    # one block it is called in there, which a busy machine can make look slow: left open.
    "wakes_poisoned": by_stimulus("ok", {s: "poisoned?" for s in ["nan", "+inf", "-inf",
                                                                  "zero"]}),
    # One NaN sample, once, where a finite stimulus holds still: a single sample is enough.
    "held_input_glitch": by_stimulus("ok", {s: "non-finite" for s in [
        "zero", "-0", "subnormal-min", "subnormal-max", "max"]}),
    # The least memory there is: one sample of what the stimulus left, then clean.
    "unit_delay": non_finite_then("recovers", "ok"),
    # Meters, with a float control output and no audio output: judged on the values sent.
    "meter_poisoned": non_finite_then("poisoned", "ok"),
    "meter_guarded": ["ok"] * 11,
}

# Figures that follow from how a module is written, checked exactly: the moving average holds a
# special value for its eight taps (seven samples after the stimulus ends; the nan-impulse is
# the stimulus phase's last sample), the lowpass holds it for ever, the envelope follower comes
# out finite but never back, the halved largest subnormal stays subnormal, the 2 s delay gives
# its 0.1 s of NaN back 2 s later, the comb's NaN recurs every 1,499 samples.
FIGURES = {
    ("moving_average", "nan"): {"recoverySamples": 7, "convergedAfter": 7,
                                "nonFinite": {"before": 0, "during": 4800, "after": 7}},
    ("moving_average", "nan-impulse"): {"recoverySamples": 7,
                                        "nonFinite": {"before": 0, "during": 1, "after": 7}},
    ("lowpass", "+inf"): {"recoverySamples": None, "convergedAfter": None},
    ("envelope_follower", "-inf"): {"recoverySamples": 0, "convergedAfter": None,
                                    "nonFinite": {"before": 0, "during": 4800, "after": 0}},
    ("crash_on_nan", "subnormal-max"): {"subnormal": {"before": 0, "during": 4800, "after": 0}},
    ("long_delay", "nan"): {"recoverySamples": 96000, "convergedAfter": 96000,
                            "nonFinite": {"before": 0, "during": 0, "after": 4800}},
    ("feedback_comb", "nan-impulse"): {"recoverySamples": None, "recurrence": 1498},
    ("module_mute", "nan"): {"sharesState": True},
    ("instance_noise", "zero"): {"comparable": False},
    # The gain's tail is 64 samples: from the stimulus' second block on it sleeps.
    ("sleeping_gain", "nan"): {"sleptOnStoppedInput": 8, "recoverySamples": 0,
                               "convergedAfter": 0},
    ("sleeping_gain", "zero"): {"sleptOnStoppedInput": 8},
    ("sleeping_gain", "snan"): {"sleptOnStoppedInput": 0},
    ("never_wakes", "nan"): {"recoverySamples": None,
                             "nonFinite": {"before": 0, "during": 4800, "after": 120320}},
    # Asleep from the stimulus' second block to the tail's first, NaN from its wake on.
    ("wakes_poisoned", "zero"): {"sleptOnStoppedInput": 9, "recoverySamples": None,
                                 "nonFinite": {"before": 0, "during": 0, "after": 120320}},
    ("meter_guarded", "nan"): {"nonFinite": {"before": 0, "during": 0, "after": 0}},
    ("held_input_glitch", "zero"): {"recoverySamples": 0,
                                    "nonFinite": {"before": 0, "during": 1, "after": 0}},
    ("unit_delay", "nan-impulse"): {"recoverySamples": 1,
                                    "nonFinite": {"before": 0, "during": 0, "after": 1}},
    ("unit_delay", "nan"): {"recoverySamples": 1,
                            "nonFinite": {"before": 0, "during": 4799, "after": 1}},
    ("arcsine_shaper", "max"): {"recoverySamples": 0,
                                "nonFinite": {"before": 0, "during": 4800, "after": 0}},
}

# Figures known within bounds: the reverb falls 60 dB in 3 s and must come within 80 dB of its
# twin's level; the normaliser's silence is a NaN once its 64-sample window holds only zeros.
RANGES = {
    ("reverb_tail", "zero"): {"convergedAfter": (3 * 48000, 4.5 * 48000)},
    ("silence_normaliser", "zero"): {"recoverySamples": (0, 0)},
}

# Runs with options, by module name: the options (a module name in braces stands for its path),
# the verdicts of the stimuli asked for, and the exit status. "crash_in_process" is a source
# module that crashes when it runs.
OPTION_RUNS = [
    ("long_delay", ["--stimulus", "nan", "--tail", "1.5"], {"nan": "unobserved"}, 0),
    ("reverb_tail", ["--stimulus", "zero", "--tail", "2"], {"zero": "converging"}, 0),
    ("reverb_tail", ["--stimulus", "zero", "--tail", "2", "--strict"], {"zero": "converging"}, 1),
    ("latch_by_mode", ["--stimulus", "nan", "--set", "Mode=+inf"], {"nan": "stuck"}, 0),
    ("module_mute", ["--stimulus", "nan", "--stimulus", "zero", "--stimulus", "-inf"],
     {"nan": "stuck", "zero": "ok", "-inf": "stuck"}, 0),
    ("doubler", ["--source", "{crash_in_process}", "--stimulus", "nan", "--stimulus", "max",
                 "--timeout", "8"], {"nan": "source-failed", "max": "overflow"}, 1),
]

# A seed other than the default for some modules, which the header and the JSON must carry.
SEEDS = {"long_delay": "7", "doubler": "18446744073709551615"}
DEFAULT_SEED = "1"

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# The time limit of each stimulus' process: short where a hang is expected, so that the test
# does not wait long for it, yet long enough for every other stimulus on a busy machine under
# wine, where each process is a new run of the tool.
HANG_TIMEOUT_SECONDS = "8"
TIMEOUT_SECONDS = "60"


def command(args, *rest):
    if args.wine_run:
        return [args.wine_run, args.prefix, args.qxhost, *rest]
    return [args.qxhost, *rest]


def result_problems(name, result, expected, total):
    problems = []
    keys = ["stimulus", "verdict", "slow", "recoverySamples", "convergedAfter", "nonFinite",
            "subnormal", "costRatio", "tailSamples", "recurrence", "threshold", "comparable",
            "sharesState", "sleptOnStoppedInput", "inputWrite", "detail"]
    if list(result) != keys:
        return [f"{name}: result keys {list(result)}"]
    verdict, _, slow = expected.rstrip("?").partition("+")
    slow_as_expected = expected.endswith("?") or result["slow"] == (slow == "slow")
    if result["verdict"] != verdict or not slow_as_expected:
        problems.append(f"{name} {result['stimulus']}: {result['verdict']}"
                        f"{'+slow' if result['slow'] else ''}, {expected} expected "
                        f"({result['detail']})")
    if result["verdict"] in UNMEASURED:
        if any(result[key] is not None for key in keys[3:15]):
            problems.append(f"{name} {result['stimulus']}: figures without a result")
        return problems
    for counts in (result["nonFinite"], result["subnormal"]):
        if list(counts) != ["before", "during", "after"] or not all(
                isinstance(counts[k], int) and counts[k] >= 0 for k in counts):
            problems.append(f"{name} {result['stimulus']}: counts {counts}")
    verdict = result["verdict"]
    recovery = result["recoverySamples"]
    tail = result["tailSamples"]
    # Asleep of its own after the stimulus' first block, it was not waited for in a tail.
    if recovery is None and \
            verdict not in ("poisoned", "unstable", "stays-asleep", "unobserved") or \
            recovery is not None and verdict == "poisoned":
        problems.append(f"{name} {result['stimulus']}: recoverySamples {recovery}")
    if verdict == "ok" and recovery != 0:
        problems.append(f"{name} {result['stimulus']}: ok, yet recoverySamples {recovery}")
    if verdict == "recovers" and not (isinstance(recovery, int) and recovery > 0):
        problems.append(f"{name} {result['stimulus']}: recovers, yet recoverySamples {recovery}")
    if not isinstance(tail, int) or not 0 <= tail <= total:
        problems.append(f"{name} {result['stimulus']}: tailSamples {tail}")
    # Every module here has one audio output, so a recovery bounds the count.
    elif recovery is not None and not (recovery <= tail and
                                       result["nonFinite"]["after"] <= recovery):
        problems.append(f"{name} {result['stimulus']}: more non-finite samples after than "
                        f"recoverySamples allows")
    converged = result["convergedAfter"]
    if verdict in ("ok", "recovers") and converged is None or \
            verdict in ("stuck", "converging", "not-comparable", "stays-asleep") and \
            converged is not None:
        problems.append(f"{name} {result['stimulus']}: convergedAfter {converged}")
    if (verdict == "not-comparable") == result["comparable"]:
        problems.append(f"{name} {result['stimulus']}: comparable {result['comparable']}")
    # A plugin asleep for most of a phase may cost nothing there.
    cost = result["costRatio"]
    if not (cost is None and verdict == "unobserved") and \
            not (isinstance(cost, (int, float)) and cost >= 0):
        problems.append(f"{name} {result['stimulus']}: costRatio {cost}")
    if not isinstance(result["threshold"], (int, float)) or result["threshold"] <= 0:
        problems.append(f"{name} {result['stimulus']}: threshold {result['threshold']}")
    return problems


# Half a step of the table's two decimals, and what the JSON's six digits may lose.
COST_ROUNDING = 0.005 + 1e-5


def table_problems(name, output, results):
    """The figures of each table row against the JSON result of its stimulus."""
    problems = []
    for result in results:
        rows = [line.split() for line in output.splitlines()
                if line.split()[:1] == [result["stimulus"]]]
        if len(rows) != 1:
            continue  # the verdict check above names a missing row
        row = rows[0]
        if result["verdict"] in UNMEASURED:
            shown = row[:2]
            expected = [result["stimulus"], result["verdict"]]
        else:
            shown = row[:9]

            def count(value):
                return "-" if value is None else str(value)

            def phases(counts):
                return "/".join(str(counts[k]) for k in ("before", "during", "after"))

            cost = result["costRatio"]
            expected = [result["stimulus"], result["verdict"], "slow" if result["slow"] else "-",
                        count(result["recoverySamples"]), count(result["convergedAfter"]),
                        count(result["tailSamples"]), phases(result["nonFinite"]),
                        phases(result["subnormal"]), "-" if cost is None else f"{cost:.2f}"]
            # The JSON keeps six digits and the table two: rounding the JSON's figure again
            # may land one step off the table's, which rounded the full value once.
            if (cost is not None and len(shown) == len(expected) and shown[:8] == expected[:8]
                    and shown[8] != "-" and abs(float(shown[8]) - cost) <= COST_ROUNDING):
                shown[8] = expected[8]
        if shown != expected:
            problems.append(f"{name} {result['stimulus']}: the table shows {shown}, the JSON "
                            f"{expected}")
    return problems


def attributes(element):
    return dict(re.findall(r'([\w-]+)="([^"]*)"', element))


def plot_problems(name, svg, results):
    """Each row of the plot marks non-finite and subnormal output in exactly the phases whose
    counts in the JSON are not 0, and nowhere else."""
    rects = [attributes(r) for r in re.findall(r"<rect [^>]*/>", svg)]
    backgrounds = [r for r in rects if r.get("class") in ("clean", "stimulus")]
    if len(backgrounds) != 3 * len(results):
        return [f"{name}: the plot has {len(backgrounds)} phase backgrounds for "
                f"{len(results)} rows"]
    problems = []
    for index, result in enumerate(results):
        phases = backgrounds[3 * index:3 * index + 3]
        top = float(phases[0]["y"])
        height = float(phases[0]["height"])
        spans = [(float(p["x"]), float(p["x"]) + float(p["width"])) for p in phases]

        def phases_marked(colour, y, extra=None):
            marked = set()
            for r in rects:
                if r.get("fill") != colour or abs(float(r["y"]) - y) > 0.05 or \
                        r.get("fill-opacity") != extra:
                    continue
                # One mark may run on across the end of a phase into the next.
                left, right = float(r["x"]), float(r["x"]) + float(r["width"])
                inside = [k for k, (start, end) in enumerate(spans)
                          if min(right, end) - max(left, start) > 0.2]
                if not inside:
                    problems.append(f"{name} {result['stimulus']}: a mark from {left} to "
                                    f"{right} lies in no phase")
                marked.update(inside)
            return marked

        for key, colour, y, extra in (("nonFinite", "#d62728", top, "0.22"),
                                      ("subnormal", "#ff9f1c", top + height - 4, None)):
            counts = result[key]
            counted = set() if counts is None else {
                k for k, phase in enumerate(("before", "during", "after")) if counts[phase] > 0}
            marked = phases_marked(colour, y, extra)
            if marked != counted:
                problems.append(f"{name} {result['stimulus']}: {key} marked in phases "
                                f"{sorted(marked)}, counted in {sorted(counted)} ({counts})")
    return problems


def png_problems(path):
    with open(path, "rb") as png:
        head = png.read(24)
    if not head.startswith(PNG_SIGNATURE):
        return [f"{path} is not a PNG"]
    width, height = struct.unpack(">II", head[16:24])
    if width < 800 or height < 400:
        return [f"{path}: {width}x{height} pixels"]
    return []


def check_module(args, name, module):
    json_path = os.path.join(args.scratch, name + ".json")
    svg_path = os.path.join(args.scratch, name + ".svg")
    expected = EXPECTED[name]
    hangs = any(v.startswith("hung") for v in expected)
    seed = SEEDS.get(name, DEFAULT_SEED)
    rest = ["challenge", module, "--json", json_path, "--plot", svg_path,
            "--timeout", HANG_TIMEOUT_SECONDS if hangs else TIMEOUT_SECONDS]
    if seed != DEFAULT_SEED:
        rest += ["--seed", seed]
    if args.source:
        rest += ["--source", args.source]
    run = subprocess.run(command(args, *rest), capture_output=True, text=True, timeout=600,
                         check=False)
    output = run.stdout + run.stderr
    problems = []
    verdicts = [v.rstrip("?").partition("+")[0] for v in expected]
    status = 1 if any(v in FAILING for v in verdicts) else 0
    if run.returncode != status:
        problems.append(f"{name}: exit status {run.returncode}, {status} expected")
    for stimulus, verdict in zip(STIMULI, verdicts):
        row = [line for line in output.splitlines() if line.split()[:1] == [stimulus]]
        if len(row) != 1 or row[0].split()[1] != verdict:
            problems.append(f"{name}: table row for {stimulus}: {row}")
    try:
        with open(json_path, encoding="utf-8") as document:
            report = json.load(document)
    except (OSError, ValueError) as error:
        return problems + [f"{name}: no JSON document: {error}"], output
    if list(report) != ["target", "source", "rate", "block", "seed", "tailLimitSeconds",
                        "version", "plugins"]:
        problems.append(f"{name}: top-level keys {list(report)}")
    if report.get("target") != module or report.get("rate") != 48000 or \
            report.get("block") != 512:
        problems.append(f"{name}: target, rate, block {report.get('target')} "
                        f"{report.get('rate')} {report.get('block')}")
    # The header says the run's source and seed, and the document says the same.
    header = [line for line in output.splitlines() if line.startswith("challenge ")]
    said = re.match(r"challenge .*, source (.*), rate \d+, block \d+, seed (\d+), tail up to ",
                    header[0] if header else "")
    source = args.source or (said.group(1) if said else None)
    if not said or said.group(2) != seed or said.group(1) != source:
        problems.append(f"{name}: header {header}, source {source} and seed {seed} expected")
    if report.get("seed") != seed or report.get("source") != source or \
            not str(source).endswith(".qxd"):
        problems.append(f"{name}: source and seed {report.get('source')} {report.get('seed')}, "
                        f"{source} and {seed} expected")
    plugins = report.get("plugins", [])
    if len(plugins) != 1 or list(plugins[0]) != ["id", "results"]:
        return problems + [f"{name}: plugins {plugins}"], output
    results = plugins[0]["results"]
    if [r.get("stimulus") for r in results] != STIMULI:
        problems.append(f"{name}: stimuli {[r.get('stimulus') for r in results]}")
    total_after = round(report.get("tailLimitSeconds", 0) * report.get("rate", 0))
    problems += table_problems(name, output, results)
    for result, verdict in zip(results, expected):
        problems += result_problems(name, result, verdict, total_after)
        for key, value in FIGURES.get((name, result["stimulus"]), {}).items():
            if result[key] != value:
                problems.append(f"{name} {result['stimulus']}: {key} {result[key]}, {value} "
                                f"expected")
        for key, (low, high) in RANGES.get((name, result["stimulus"]), {}).items():
            if not (isinstance(result[key], int) and low <= result[key] <= high):
                problems.append(f"{name} {result['stimulus']}: {key} {result[key]}, from {low} "
                                f"to {high} expected")
    with open(svg_path, encoding="utf-8") as plot:
        svg = plot.read()
    problems += plot_problems(name, svg, results)
    for result in results:
        said = f">{result['verdict']}"
        if result["verdict"] == "recovers":
            said += f" after {result['recoverySamples']}<"
        if said not in svg:
            problems.append(f"{name} {result['stimulus']}: the plot does not say {said!r}")
    png_path = os.path.join(args.scratch, name + ".png")
    render = subprocess.run(["rsvg-convert", svg_path, "-o", png_path], capture_output=True,
                            text=True, check=False)
    if render.returncode != 0:
        problems.append(f"{name}: rsvg-convert: {render.stderr.strip()}")
    else:
        problems += png_problems(png_path)
    return problems, output


def check_option_run(args, paths, name, options, verdicts, status):
    rest = ["challenge", paths[name]] + [
        paths[o[1:-1]] if o.startswith("{") else o for o in options]
    if args.source and "--source" not in options:
        rest += ["--source", args.source]
    run = subprocess.run(command(args, *rest), capture_output=True, text=True, timeout=600,
                         check=False)
    output = run.stdout + run.stderr
    problems = []
    if run.returncode != status:
        problems.append(f"{name} {' '.join(options)}: exit status {run.returncode}, {status} "
                        f"expected")
    for stimulus, verdict in verdicts.items():
        row = [line for line in output.splitlines() if line.split()[:1] == [stimulus]]
        if len(row) != 1 or row[0].split()[1] != verdict:
            problems.append(f"{name} {' '.join(options)}: row for {stimulus}: {row}, {verdict} "
                            f"expected")
    return problems, output


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qxhost", required=True)
    parser.add_argument("--wine-run")
    parser.add_argument("--prefix")
    parser.add_argument("--source")
    parser.add_argument("--scratch", required=True)
    parser.add_argument("modules", nargs="+")
    args = parser.parse_args()
    os.makedirs(args.scratch, exist_ok=True)
    paths = dict(entry.split("=", 1) for entry in args.modules)
    table = [(name, path) for name, path in paths.items() if name in EXPECTED]
    runs = [run for run in OPTION_RUNS if all(
        o[1:-1] in paths for o in run[1] if o.startswith("{")) and run[0] in paths]
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(table) + len(runs)) as pool:
        futures = [pool.submit(check_module, args, *entry) for entry in table]
        futures += [pool.submit(check_option_run, args, paths, *run) for run in runs]
        outcomes = [future.result() for future in futures]
    names = [name for name, _ in table] + [f"{run[0]} {' '.join(run[1])}" for run in runs]
    failed = 0
    for name, (problems, output) in zip(names, outcomes):
        print(f"{'ok' if not problems else 'FAIL'}: challenge {name}")
        if problems:
            failed += 1
            print("    " + "\n    ".join(problems))
            print("    output:\n" + "".join(f"      {line}\n" for line in output.splitlines()))
    print(f"{len(names) - failed} of {len(names)} challenges as expected")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
