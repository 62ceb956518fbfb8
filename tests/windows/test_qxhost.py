#!/usr/bin/python3
"""Runs qxhost.exe under wine as a user on Windows would, and checks what it prints and returns.

    test_qxhost.py --wine-run WINE_RUN --prefix PREFIX --qxhost QXHOST_EXE --module MODULE
                   --fixtures FIXTURE_DIR --no-resource DLL

The cases cover info, run, validate and render on the real module, and validate on the host
fixture modules that each break one rule, built as Windows DLLs. The DLL given with
--no-resource is like a module but carries no description.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

# The module's description document, which the module carries byte for byte.
DESCRIPTION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "modules",
                           "nanfall", "Diagnostic.xml")
FLOAT_FORMAT = 3
MINUS_INF = 0xFF800000


class Case:
    def __init__(self, name, args, status, present=(), absent=(), check=None, seconds=None,
                 judge=None):
        self.name = name
        self.seconds = seconds
        self.args = args
        self.status = status
        self.present = present
        self.absent = absent
        self.check = check
        self.judge = judge  # what is wrong with the output, if anything
        self.runner = None  # runs the case itself and says what is wrong, instead of the above


# Everything after the file's own checks needs the factory and the description.
# How many checks validate makes of a module with one plugin, and those the Windows build
# cannot make (skipped): none.
CHECKS = 29
UNAVAILABLE = ()
RUN_CHECKS = CHECKS - len(UNAVAILABLE)

NEED_THE_FACTORY = ("factory-identity", "build-info", "create", "unknown-ids", "pins",
                    "plugin-identity", "plugin-lifetime", "process-bounds", "host-calls",
                    "owned-memory", "process-alloc", "realtime-calls", "output-written", "output-held", "outputs-announced", "input-untouched", "output-finite",
                    "fp-environment", "control-values", "output-settles", "sample-accuracy",
                    "time-soak", "long-life", "rates", "wakes", "defaults")

# Fixture modules that each break one rule (tests/fixtures/FixtureModule.c): validate fails
# exactly that check, with a reason naming the rule; the checks listed last cannot be made
# without what the broken rule denies them; every other check passes.
BROKEN = [
    ("no_factory", "export", "MP_GetFactory answered -1 without a factory", NEED_THE_FACTORY),
    ("slow_load", "load-time", "more than 100.0 ms"),
    ("unparsable", "description", "does not parse", NEED_THE_FACTORY),
    ("no_labels", "description", 'enum pin "Mode" lists no labels'),
    ("unnamed_pin", "description", "has a pin 1 without a name"),
    ("listed_twice", "description", 'plugin "QX Fixture" is listed twice'),
    ("factory_near_miss", "factory-identity",
     "queryInterface({91C3D2EE-C701-4F35-91A6-094DC7E05977}) answers ResultOk"),
    ("build_text_past_capacity", "build-info", "with capacity 0, reportBuildInfo writes unit 0"),
    ("build_text_unterminated", "build-info", "the build text has no terminator within 256 units"),
    ("unknown_near_miss", "plugin-identity", "view answers {00000000-0000-C000-8000-000000000046}"),
    ("set_buffer_unavailable", "pins",
     "the description lists pin 0 (Mode), but setBuffer answers ResultUnavailable"),
    ("set_buffer_positive", "pins",
     "the description lists pin 0 (Mode), but setBuffer answers an unknown result"),
    ("no_bare_creation", "create", 'instantiateBare("QX Fixture", 0) answers ResultUnavailable'),
    ("refusal_leaves_slot", "unknown-ids",
     '"QX Fixturex" at sub-type 0 answers ResultUnavailable and leaves the slot unwritten'),
    ("lookalike_trailing_garbage", "unknown-ids", '"QX Fixturex" at sub-type 0 answers ResultOk'),
    ("lookalike_trailing_space", "unknown-ids", '"QX Fixture " at sub-type 0 answers ResultOk'),
    ("lookalike_empty", "unknown-ids", '"" at sub-type 0 answers ResultOk'),
    ("lookalike_letter_case", "unknown-ids", '"qx fIXTURE" at sub-type 0 answers ResultOk'),
    ("lookalike_prefix", "unknown-ids", '"" at sub-type 0 answers ResultOk'),
    ("lookalike_any_sub_type", "unknown-ids", '"QX Fixture" at sub-type 1 answers ResultOk'),
    ("lookalike_negative_sub_type", "unknown-ids", '"QX Fixture" at sub-type -1 answers ResultOk'),
    ("extra_pin", "pins", "pin 2 (Missing)"),
    ("accept_pin_past_last", "pins", "setBuffer accepts pin 2, which"),
    ("answer_com_identity", "plugin-identity", "the COM identity"),
    ("identity_per_view", "plugin-identity",
     "queryInterface(kIidUnknown) through the kIidLegacyInitialization view gives another pointer"),
    ("count_per_view", "plugin-identity", "addRef, addRef, release, release through two views answer"),
    ("release_host_twice", "plugin-lifetime", "released the host services 2 times"),
    ("release_aux_twice", "plugin-lifetime",
     "released the host's auxiliary interface more often than it took it"),
    ("leak_host", "plugin-lifetime", "still holds 1 reference(s)"),
    # The fault itself is the finding, not a stray sample seen afterwards.
    ("write_past_block", "process-bounds", "written, a fault at the no-access page after the buffer"),
    ("read_past_block", "process-bounds", "read, a fault at the no-access page after the buffer"),
    ("write_before_block", "process-bounds", "Output: sample -1 written, outside the block of"),
    ("over_release", "host-calls", "released more often than taken"),
    ("over_release_once", "host-calls",
     "released more often than taken: 0 reference(s) left while the plugin still holds"),
    ("host_call_at_block_end", "host-calls", "at position 272, outside the block of 272,"),
    ("host_call_before_block", "host-calls", "at position -1, outside the block"),
    ("host_call_input_streaming", "host-calls", "pin 0 Mode, 0): for a pin that is no audio output"),
    ("host_call_streaming_flag", "host-calls", "with a streaming flag other than 0 and 1"),
    ("host_call_negative_flag", "host-calls", "with a streaming flag other than 0 and 1"),
    ("host_call_reserved", "host-calls", "the reserved seventh operation was called"),
    ("host_call_null_countdown", "host-calls", "without a place for the count"),
    ("host_call_input_value", "host-calls", "pin 0 Mode, 4 bytes): for a pin that is no control output"),
    # Writing each piece of a block from sample 0 also puts a value's effect before it.
    ("ignore_block_position", "output-written", "left unwritten while the output streams", (),
     ("sample-accuracy",)),
    ("forget_output", "output-written", "sample 0 left unwritten while the output streams"),
    ("write_input", "input-untouched", "process writes into an input buffer"),
    ("never_announce", "outputs-announced",
     "Output (pin 1): the host was told nothing of its streaming in block 0"),
    ("announce_one_output", "outputs-announced",
     "Output 2 (pin 3): the host was told nothing of its streaming in block 0"),
    ("last_sample_differs", "output-held",
     "Output: sample 271 is 0x3F800000 1 after 0x00000000 +0 while the output does not stream",
     (), ("sample-accuracy",)),
    ("nan_effect", "output-finite", 'non-finite output, from a plugin outside the category "Diagnostic"'),
] + [
    (f"allocate_{kind}", "process-alloc", "240 heap allocation(s) during process")
    for kind in ("in_process", "with_calloc", "with_realloc", "with_aligned_alloc", "with_new",
                 "with_new_array", "with_new_nothrow", "with_new_array_nothrow", "with_new_aligned",
                 "with_new_array_aligned", "with_new_aligned_nothrow",
                 "with_new_array_aligned_nothrow")
]


# Effects of real shapes (tests/fixtures/FixtureShapes.c), each with one real-world fault, and
# the check that catches it: run alone, as the native tests show that no other check fails.
SHAPES_BROKEN = [
    ("shape_shaper_above_half", "output-finite", "input full-scale noise, peaks of 1)"),
    ("shape_normalise_silence", "output-finite", "input exact +0)"),
    ("shape_guard_subnormal", "output-finite",
     "input exact +0, flush-to-zero and denormals-are-zero set by the host)"),
    ("shape_clip_input", "input-untouched", "input over-range noise, peaks of 4)"),
    ("shape_leave_flush", "fp-environment",
     "process leaves flush-to-zero set, denormals-are-zero set, in block 0"),
    ("shape_leave_rounding", "fp-environment", "process leaves SSE rounding toward zero (was to nearest)"),
    ("shape_gain_unclamped", "control-values",
     'with "Gain" = NaN at a block start, the output is still non-finite'),
    ("shape_steps_magnitude", "control-values",
     'with "Steps" = -2147483648 at a block start, in the block it was given: a memory fault at'),
    # A crash that is no memory fault (abort ends the process), named by the value it met.
    ("shape_abort_on_steps", "control-values",
     'with "Steps" = -2147483648 at a block start, in the block it was given'),
    ("shape_decay_to_subnormal", "output-settles", "is still subnormal: Output: sample 0 is"),
    ("shape_divide_by_gain", "control-values",
     'with "Gain" = 0 at a block start, inside the range 0 to 4 the description gives'),
    ("shape_resonator_grows", "control-values",
     'with "Feedback" = 1 at a block start, inside the range 0 to 1 the description gives, the '
     "output is not finite in the block "),
    ("shape_prewarped_lowpass", "rates",
     '"QX Fixture" with "Cutoff" = 24000, a bound of the range 20 to 24000 Hz the description '
     "gives, at 44100 Hz in blocks of 64: non-finite output"),
    ("shape_values_at_block_start", "sample-accuracy",
     '"Gain" = 0.25 at sample 1500 (28 samples into a block of 64) changes the output already at '
     'sample 1472, before it'),
    ("shape_values_after_block", "sample-accuracy",
     '"Gain" = 0.25 at sample 1500 gives other output given in mid-block than at a block start'),
    ("shape_shared_state", "long-life",
     "run interleaved with a second instance fed other noise, the output differs from the same "
     "instance run alone from sample 512: the instances share state"),
    ("shape_keeps_buffers", "long-life",
     "with new buffers every 37 blocks and the old ones taken back, in block 37, Input: sample 0 "
     "read of a buffer of 512 samples the host had taken back"),
    # A block longer than the scratch buffer, an effect that stays asleep when its input
    # returns, and a default the code does not start from.
    ("shape_scratch_once", "rates",
     '"QX Fixture" at 44100 Hz in blocks of 4096 (the longest block announced): Output: sample '
     "1024 left unwritten while the output streams in the block from sample 0"),
    ("shape_sleep_forever", "wakes",
     '"QX Fixture" (its input stopped at sample 2048, the plugin slept) streams again at sample '
     "2368 with the notice: asked to sleep again with its input streaming"),
    ("shape_fade_narrow_counter", "long-life",
     "run long on steady noise: non-finite output in the block from sample 2146304 at 192000 Hz"),
    ("shape_quiet_still_rings", "output-held",
     "while the output does not stream, in block 25 of \"QX Fixture\""),
    ("shape_misstated_default", "defaults",
     '"QX Fixture": "Gain": the description\'s default is 2, but the code starts elsewhere'),
    # A delay line overrun by one sample and one read a sample before its start, with the line
    # from calloc, _aligned_malloc and HeapAlloc: the module's import table points each at
    # blocks against a no-access page. And a line long enough at 96 kHz, overrun at 192.
    ("shape_delay_overrun", "owned-memory",
     "a write to byte 19200 of a block of 19200 bytes the module allocated, past its end, in "
     "block"),
    ("shape_delay_overrun_aligned", "owned-memory",
     "a write to byte 19200 of a block of 19200 bytes the module allocated, past its end, in "
     "block"),
    ("shape_delay_overrun_heap", "owned-memory",
     "a write to byte 19200 of a block of 19200 bytes the module allocated, past its end, in "
     "block"),
    ("shape_delay_underrun", "owned-memory",
     "a read of byte -4 of a block of 19200 bytes the module allocated, before its start, in "
     "block 0"),
    ("shape_delay_for_96k", "rates",
     '"QX Fixture" at 192000 Hz in blocks of 1 (the longest block announced): a memory fault at '
     "byte 19200 of a block of 19200 bytes the module allocated, past its end in the block from "
     "sample 4800"),
] + [
    # Calls a real-time thread must not make, seen through the module's import table. MinGW's
    # own printf (the default) first takes msvcrt's lock of the stream; std::this_thread::
    # sleep_for, through the statically linked threads library, waits on an event, and
    # std::condition_variable::wait_for takes that library's critical section.
    (f"blocking_{kind}", "realtime-calls", f"the first: {function}, in block 0")
    for kind, function in (
        ("lock", "EnterCriticalSection"), ("wait", "WaitForSingleObject"), ("sleep", "Sleep"),
        ("file", "fopen"), ("thread", "CreateThread"), ("printf", "_lock"),
        ("fprintf", "_lock"), ("printf_msvcrt", "printf"), ("fprintf_msvcrt", "fprintf"),
        ("fputc", "fputc"), ("fgets", "fgets"), ("fread", "fread"), ("read", "_read"),
        ("sleep_for", "WaitForSingleObject"), ("wait_for", "EnterCriticalSection"))
]

VERDICT_LINE = re.compile(r"^(PASS|FAIL|SKIP|NOTE)  (\S+)", re.MULTILINE)


def broken_case(fixture, name, check, reason, skipped=(), also_failed=()):
    def judge(output):
        verdicts = {}
        for verdict, check_name in VERDICT_LINE.findall(output):
            verdicts.setdefault(verdict, set()).add(check_name)
        problems = []
        failed = {check, *also_failed}
        if verdicts.get("FAIL", set()) != failed:
            problems.append(f"failed: {sorted(verdicts.get('FAIL', set()))}, {sorted(failed)} expected")
        expected_skips = set(skipped) | set(UNAVAILABLE)
        if verdicts.get("SKIP", set()) != expected_skips:
            problems.append(f"skipped: {sorted(verdicts.get('SKIP', set()))}")
        fail_lines = [line for line in output.splitlines() if line.startswith(f"FAIL  {check} ")]
        if not fail_lines or reason not in fail_lines[0]:
            problems.append(f"the failure does not say {reason!r}")
        ran = sum(len(names) for names in verdicts.values())
        if not output.endswith(
                f"{ran - len(failed) - len(expected_skips)} passed, {len(failed)} failed\n"):
            problems.append("the summary does not count the failures and the rest passed")
        return problems
    return Case(f"validate fails {check} on {name}", ["validate", fixture(name)], 1, judge=judge)


def hang_judge(hung, failure, not_run, still_run=(), only_after=False):
    """What is wrong with a validate run that should wait out one hang, in check hung, and
    report the checks that would meet it again as not run: every check after hung (only_after)
    or every check but those in still_run."""
    def judge(output):
        problems = []
        lines = [line for line in output.splitlines() if VERDICT_LINE.match(line)]
        waited = sum("hung: " in line for line in output.splitlines())
        if waited != 1:
            problems.append(f"{waited} hangs waited out, 1 expected")
        failed = [line for line in lines if line.startswith("FAIL")]
        if len(failed) != 1 or not failed[0].startswith(f"FAIL  {hung:<17} {failure}"):
            problems.append(f"failed: {failed}")
        names = [VERDICT_LINE.match(line).group(2) for line in lines]
        after = names[names.index(hung) + 1:] if hung in names else []
        expected = after if only_after else [n for n in names if n != hung and n not in still_run]
        skipped = [VERDICT_LINE.match(line).group(2) for line in lines
                   if line.startswith("SKIP") and not_run in line]
        if not expected or skipped != expected:
            problems.append(f"not run: {skipped}, {expected} expected")
        for name in still_run:
            if f"PASS  {name:<17} " not in output:
                problems.append(f"{name} did not run and pass")
        return problems
    return judge


def filtered_case(fixture, name, check, reason):
    line = f"FAIL  {check:<17} "
    return Case(f"validate --filter {check} fails {name}",
                ["validate", fixture(name), "--filter", check], 1,
                present=[line, reason, "0 passed, 1 failed"])


def wav_chunks(data):
    """The chunks of a RIFF file's bytes, by name."""
    chunks = {}
    offset = 12
    while offset + 8 <= len(data):
        name, size = struct.unpack_from("<4sI", data, offset)
        chunks[name] = data[offset + 8:offset + 8 + size]
        offset += 8 + size + (size & 1)
    return chunks


def wav_problems(path, frames, pattern):
    """What is wrong with a 32-bit float mono WAV that should hold frames samples of pattern."""
    with open(path, "rb") as wav:
        data = wav.read()
    riff, riff_size, wave = struct.unpack_from("<4sI4s", data, 0)
    if (riff, wave) != (b"RIFF", b"WAVE") or riff_size != len(data) - 8:
        return [f"not a RIFF WAVE file of its own length: {riff!r} {riff_size} {wave!r}"]
    chunks = wav_chunks(data)
    problems = []
    tag, channels, _, _, _, bits = struct.unpack_from("<HHIIHH", chunks.get(b"fmt ", bytes(16)))
    if (tag, channels, bits) != (FLOAT_FORMAT, 1, 32):
        problems.append(f"format {tag}, {channels} channel(s), {bits} bits")
    samples = struct.unpack(f"<{len(chunks.get(b'data', b'')) // 4}I", chunks.get(b"data", b""))
    if len(samples) != frames or any(sample != pattern for sample in samples):
        problems.append(f"{len(samples)} samples, first {samples[:2]}")
    return problems


def forge_resource(source, target, size=None, offset=None):
    """A copy of module source whose GMPXML/1/1033 data entry claims another size or address."""
    import pefile
    pe = pefile.PE(source)
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.name is not None and str(kind.name) == "GMPXML":
            entry = kind.directory.entries[0].directory.entries[0].data.struct
            if size is not None:
                entry.Size = size
            if offset is not None:
                entry.OffsetToData = offset
    pe.write(target)
    pe.close()
    return target


# Crafted descriptions (tests/fixtures/descriptions): the same verdict as on Linux.
DOCUMENTS = [
    ("utf8_bom", 0, "    name      Fixture"),
    ("utf16le_bom", 0, "    name      Fixture"),
    ("utf16be_bom", 0, "    name      Fixture"),
    ("utf16le_no_bom", 1, "UTF-16 without a byte-order mark, which is not read"),
    ("latin1_declared", 1, 'declares the encoding "ISO-8859-1"; only UTF-8 and UTF-16'),
    ("utf16_declared_in_utf8", 1, 'declares the encoding "UTF-16" but its bytes are UTF-8'),
    ("not_utf8", 1, "not well-formed UTF-8 at byte"),
    ("nul_character", 1, "a NUL character at byte"),
    ("raw_escape", 1, "the character U+001B, which XML does not allow"),
    ("two_roots", 1, "after its root element"),
    ("trailing_garbage", 1, "after its root element"),
    ("doctype", 1, "a document type declaration"),
    ("repeated_attribute", 1, "element <Plugin> repeats the attribute name"),
    ("char_uffff", 1, "the character U+FFFF, which XML does not allow"),
    ("char_ufffe", 1, "the character U+FFFE, which XML does not allow"),
    ("char_10ffff", 0, "    name      Fix\U0010FFFFture\n"),
    ("overlong_two_bytes", 1, "not well-formed UTF-8 at byte 89"),
    ("overlong_three_bytes", 1, "not well-formed UTF-8 at byte 89"),
    ("lone_surrogate", 1, "not well-formed UTF-8 at byte 89"),
    ("beyond_10ffff", 1, "not well-formed UTF-8 at byte 89"),
    ("utf16le_surrogate_pair", 0, "    name      Fix\U00010000ture\n"),
    ("utf16le_high_surrogate_alone", 1, "not well-formed UTF-16 at byte 182"),
    ("nesting_64", 0, "    name      Fixture"),
    ("nesting_65", 1, "elements are nested more than 64 levels deep"),
    ("empty_id", 1, "a Plugin element has no id"),
    ("repeated_attribute_adjacent", 1, "element <Plugin> repeats the attribute name"),
    ("attribute_line_break", 0, "    name      F i x ture\n"),
    ("deep_nesting", 1, "elements are nested more than 64 levels deep"),
]


def document_cases(fixture):
    return [Case(f"info reads or refuses the description {name} as Linux does",
                 ["info", "--no-load", fixture("description_" + name)], status, present=[text])
            for name, status, text in DOCUMENTS]


def float_wav(path):
    """The channel count and the samples (as bit patterns, interleaved) of a 32-bit float WAV."""
    with open(path, "rb") as wav:
        chunks = wav_chunks(wav.read())
    _, channels = struct.unpack_from("<HH", chunks[b"fmt "])
    body = chunks[b"data"]
    return channels, list(struct.unpack(f"<{len(body) // 4}I", body))


def write_wav(path, rate, channels, tag, bits, body):
    """A WAV file of the given format around body, the samples' bytes."""
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * channels * bits // 8,
                      channels * bits // 8, bits)
    with open(path, "wb") as wav:
        wav.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(body)) + b"WAVE")
        wav.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        wav.write(b"data" + struct.pack("<I", len(body)) + body)


def input_files(work):
    """Input files for render --input: a float ramp, 16-bit stereo and one at another rate."""
    ramp = [struct.unpack("<I", struct.pack("<f", (i % 100) / 400.0 - 0.125))[0] for i in range(480)]
    write_wav(os.path.join(work, "ramp.wav"), 48000, 1, FLOAT_FORMAT, 32,
              struct.pack(f"<{len(ramp)}I", *ramp))
    stereo = [v for i in range(480) for v in (i * 16, -i * 16 - 1)]
    write_wav(os.path.join(work, "stereo16.wav"), 48000, 2, 1, 16,
              struct.pack(f"<{len(stereo)}h", *stereo))
    write_wav(os.path.join(work, "rate44100.wav"), 44100, 1, FLOAT_FORMAT, 32, bytes(4 * 441))
    as_float = [struct.unpack("<I", struct.pack("<f", v / 32768.0))[0] for v in stereo]
    return ramp, as_float


def expect_wav(path, channels, samples):
    got_channels, got = float_wav(path)
    if (got_channels, got) != (channels, samples):
        diff = next((i for i, (a, b) in enumerate(zip(got, samples)) if a != b), None)
        return [f"{got_channels} channel(s), {len(got)} samples, first difference at {diff}"]
    return []


def json_problems(path, module):
    with open(path, encoding="utf-8") as report:
        document = json.load(report)
    [plugin] = document["plugins"]
    verdicts = {r["check"]: r["verdict"] for r in plugin["results"]}
    problems = []
    if document["target"] != module or plugin["id"] != "QX Fixture":
        problems.append(f"target {document['target']!r}, plugin {plugin['id']!r}")
    unavailable = {name: verdicts.pop(name, None) for name in UNAVAILABLE}
    if any(verdict != "skipped" for verdict in unavailable.values()):
        problems.append(f"unavailable checks {unavailable}")
    if verdicts.pop("input-untouched", None) != "failed" or set(verdicts.values()) != {"passed"}:
        problems.append(f"verdicts {plugin['results']}")
    # The soak's figures by name, as its text shows them (rounded to a tenth there).
    [soak] = [r for r in plugin["results"] if r["check"] == "time-soak"]
    shown = re.search(r"budget of ([\d.]+) us at 48 kHz: median ([\d.]+) us, worst ([\d.]+) us",
                      soak["detail"])
    figures = soak.get("figures", {})
    named = [figures.get(name) for name in ("budget_us", "median_us", "worst_us")]
    if not shown or None in named or any(
            abs(figure - float(text)) > 0.051 + 1e-5 * float(text)
            for figure, text in zip(named, shown.groups())):
        problems.append(f"time-soak figures {figures} against {soak['detail']!r}")
    return problems


def set_at_problems(path):
    _, samples = float_wav(path)
    expected = [0] * 700 + [0x7F800000] * 260
    return [] if samples == expected else [f"{len(samples)} samples, not 700 of +0 and 260 of +inf"]


def cases(module, fixture, no_resource, work):
    rendered = os.path.join(work, "minus_inf.wav")
    ramp, stereo = input_files(work)
    out = lambda name: os.path.join(work, name)
    report = out("write_input.json")
    huge = forge_resource(fixture("good"), os.path.join(work, "huge_resource.qxd"),
                          size=0xFFFFFFF0)
    far = forge_resource(fixture("good"), os.path.join(work, "far_resource.qxd"),
                         offset=0x7FFFFFF0)
    # A folder of its own: other cases render beside each other at the same time.
    kept_folder = os.path.join(work, "kept")
    os.makedirs(kept_folder)
    kept = os.path.join(kept_folder, "kept.wav")
    with open(kept, "wb") as old:
        old.write(b"the old file")

    accented = os.path.join(work, "m\u00f3dulo-\u00e9\u4e2d.qxd")
    shutil.copyfile(fixture("good"), accented)
    accented_wav = os.path.join(work, "s\u00e9ries-\u4e2d.wav")
    own = os.path.join(work, "own.qxd")
    shutil.copyfile(fixture("good"), own)
    with open(own, "rb") as original:
        own_bytes = original.read()

    def own_module_kept():
        with open(own, "rb") as now:
            return [] if now.read() == own_bytes else ["the module was written over"]

    def old_file_kept():
        with open(kept, "rb") as now:
            content = now.read()
        leftovers = [name for name in os.listdir(kept_folder) if ".partial-" in name]
        return ([] if content == b"the old file" else [f"kept.wav now holds {content[:16]!r}"]) + \
            [f"left behind: {name}" for name in leftovers]

    return document_cases(fixture) + [
        # A crash in process used to leave an empty WAV in the old file's place.
        Case("render leaves the old file when the plugin crashes",
             ["render", fixture("crash_in_process"), "--seconds", "0.1", "-o", kept], 1,
             present=["the plugin's process crashed: exception 0xC0000005",
                      "kept.wav is left as it was"],
             check=old_file_kept),
        # The command line used to be read in the code page and taken for UTF-8.
        Case("info reads a module whose path is not ASCII",
             ["info", "--no-load", accented], 0, present=["    name      Fixture"]),
        Case("render writes to a path that is not ASCII",
             ["render", accented, "--seconds", "0.01", "-o", accented_wav], 0,
             check=lambda: [] if os.path.exists(accented_wav) else ["no file written"]),
        # NUL used to be replaced like a file, and fail.
        Case("validate writes its report to NUL",
             ["validate", fixture("good"), "--filter", "description", "--json", "NUL"], 0,
             present=["1 passed, 0 failed"]),
        Case("render writes to nul",
             ["render", fixture("good"), "--seconds", "0.01", "-o", "nul"], 0,
             present=["wrote nul:"]),
        # A report used to replace the module it was about.
        Case("validate refuses a report over the module",
             ["validate", own, "--json", own], 2,
             present=["is the module itself; name another file"], absent=["PASS"],
             check=own_module_kept),
        Case("challenge refuses a plot over the module",
             ["challenge", own, "--plot", own], 2,
             present=["is the module itself; name another file"], check=own_module_kept),
        # A forged resource entry used to fault in the copy.
        Case("info refuses a resource larger than the image", ["info", huge], 1,
             present=["resource GMPXML/1, language 1033 lies outside the module's image"]),
        Case("info refuses a resource placed outside the image", ["info", far], 1,
             present=["resource GMPXML/1, language 1033 lies outside the module's image"]),
        Case("validate fails the description check of a forged resource, crashing nothing",
             ["validate", far], 1,
             present=["FAIL  description       no description:", "lies outside the module's image"],
             absent=["crashed"]),
        Case("info prints a module's text with control characters escaped",
             ["info", "--no-load", fixture("description_control_characters")], 0,
             present=["    name      Fix\\x9B[2Jture\\u202E\n", "    category  Test"],
             absent=['\nplugin "fake"', "\x1b", "\u009b"]),
        Case("info shows the description and the build", ["info", module], 0,
             present=['plugin "QX Nanfall"', "category  Diagnostic",
                      f"description: {os.path.getsize(DESCRIPTION)} bytes from resource GMPXML/1, "
                      "language 1033, read without loading the module",
                      "        0 Mode         in  enum, values NaN=0, +inf=1, -inf=2, zero=3",
                      "        1 Output       out audio",
                      'build: revision 30800, "MS Compiler V1938 (Release)"']),
        Case("info reads the description of a module that cannot load", ["info", fixture("abort_on_load")],
             "failure", present=['plugin "QX Fixture"'], absent=["build:"]),
        # The build information comes from an isolated child: a crash or a hang at load or in
        # the entry ends that child, not info.
        Case("info survives a module whose entry crashes", ["info", fixture("crash_in_entry")], 1,
             present=['plugin "QX Fixture"',
                      "the module's process crashed: exception 0xC0000005"], absent=["build:"]),
        Case("info bounds a module whose load hangs",
             ["info", fixture("hang_on_load"), "--timeout", "2"], 1,
             present=['plugin "QX Fixture"', "the module's process hung: no result within 2000 ms"],
             absent=["build:"], seconds=30),
        Case("info --no-load shows only what the file says",
             ["info", "--no-load", fixture("abort_on_load")], 0,
             present=['plugin "QX Fixture"'], absent=["build:"]),
        Case("info refuses a DLL without the resource",
             ["info", no_resource], 1,
             present=["no resource GMPXML/1, language 1033"]),
        # The Windows loader appends ".dll" to a file name without an extension unless told not to.
        Case("info and a load work on a module file without an extension",
             ["info", os.path.join(work, "Diagnostic")], 0,
             present=['plugin "QX Nanfall"', 'build: revision 30800']),
        Case("run traces the first blocks",
             ["run", module, "--set", "Mode=1", "--block", "4", "--blocks", "2", "--countdown", "6"], 0,
             present=["  -> host.setPinStreaming(position 0, pin 1 Output, 1)",
                      "  -> host.fillSleepCountdown(&countdown) -> host writes 6",
                      "  -> host.setPinStreaming(position 0, pin 1 Output, 0)",
                      "  Output (not streaming): samples 0-3: 0x7F800000 +inf",
                      "  -> host.requestSleep()",
                      "  Output (not streaming): samples 0-1: 0x7F800000 +inf, 2-3: untouched",
                      "  -> host.release() -> 0"]),
        Case("render writes the float samples bit for bit",
             ["render", module, "--set", "Mode=2", "--seconds", "0.01", "--rate", "48000",
              "--countdown", "480", "-o", rendered], 0,
             present=["480 frames, 1 channel(s), 48000 Hz, 32-bit float"],
             check=lambda: wav_problems(rendered, 480, MINUS_INF)),
        Case("validate passes the module", ["validate", module], 0,
             present=["PASS  process-alloc", "PASS  process-bounds",
                      "NOTE  output-finite", f"{RUN_CHECKS} passed, 0 failed"]),
        Case("validate passes the good fixture", ["validate", fixture("good")], 0,
             present=[f"{RUN_CHECKS} passed, 0 failed"]),
        # Each check runs in a child process: a hang fails that check, and the run goes on. The
        # child, a new run of the tool, is told how the calls before its own ended, so after a
        # hang it makes the same calls the tool made: a load that hangs is waited out once and
        # every later check that loads the module is not run; a hang in every block is waited
        # out once, with a short probe of ordinary processing, and every later check of the
        # plugin is not run. Where checks that do not hang must pass, the limit is 5 s: on a
        # busy machine wine alone may take a few seconds to start a check's process. A plugin
        # that hangs only on a huge control value fails the check that gives it one, and every
        # other check runs.
        Case("validate waits out a load that hangs once and runs no other check that loads it",
             ["validate", fixture("hang_on_load"), "--timeout", "3"], 1,
             judge=hang_judge("export", "hung: no result within 3000 ms, while the module was "
                              "loading", "not run: loading the module hung in export",
                              still_run=("description",))),
        Case("validate waits out a hang in every block once and runs no later check of it",
             ["validate", fixture("hang_in_process"), "--timeout", "5"], 1,
             judge=hang_judge("time-soak", "hung: no result within 5000 ms; it hangs in "
                              "ordinary processing too",
                              "not run: the plugin hung in ordinary processing in time-soak",
                              only_after=True)),
        # A render that stops moving has hung, however long its whole limit (600 s by default).
        Case("render ends a run that stalls in every block",
             ["render", fixture("hang_in_process"), "--seconds", "1", "-o", out("stalled.wav")], 1,
             present=["the plugin's process hung: no progress within 10000 ms; ",
                      "stalled.wav was not written"]),
        Case("render ends a run whose load hangs",
             ["render", fixture("hang_on_load"), "--seconds", "1", "-o", out("stalled-load.wav")], 1,
             present=["the plugin's process hung: no progress within 10000 ms, while the module "
                      "was loading"]),
        Case("validate fails the check that meets a hang on a huge value, and runs the others",
             ["validate", fixture("hang_on_huge_mode"), "--timeout", "5"], 1,
             present=["FAIL  control-values    hung: no result within 5000 ms, with \"Mode\" = "
                      "2147483647 (no label) at a block start, in the block it was given\n",
                      "      repeat: qxhost validate " + fixture("hang_on_huge_mode")
                      + " --filter control-values --seed 1 --case 0:7:start\n",
                      "PASS  process-bounds", "PASS  defaults", " passed, 1 failed"],
             absent=["not run: the plugin hung"], seconds=2 * 5 + 60),
        Case("challenge waits out a hang in every block once",
             ["challenge", fixture("hang_in_process_effect"), "--stimulus", "nan", "--stimulus",
              "zero", "--stimulus", "max", "--timeout", "3"], 1,
             present=["  nan            hung            not run: the plugin hung on the clean "
                      "signal alone, before any stimulus (hung: no result within 3000 ms)",
                      "  max            hung            not run: the plugin hung on the clean"],
             seconds=2 * 3 + 30),
        Case("challenge names the second instance when only it cannot be created",
             ["challenge", fixture("one_instance_effect"), "--stimulus", "zero"], 1,
             present=["could not be run: the second instance (the twin beside the plugin, fed the "
                      "clean signal) could not be created: the factory answered ResultFail"]),
        Case("challenge finds a hang on infinities in each stimulus that meets it",
             ["challenge", fixture("spin_on_infinity"), "--stimulus", "+inf", "--stimulus",
              "zero", "--stimulus", "max", "--timeout", "3"], 1,
             present=["  +inf           hung            no result within 3000 ms",
                      "  zero           ok",
                      "  max            hung            no result within 3000 ms"],
             absent=["not run: the plugin hung"], seconds=3 * 3 + 40),
        Case("validate shows a check's trace from its process",
             ["validate", module, "--filter", "process-alloc", "--trace"], 0,
             present=["  process-alloc:", '      block 0 of "QX Nanfall" (272 samples, 2 events)',
                      "        -> host.requestSleep()", "1 passed, 0 failed"]),
        # A program the module starts inherits the check's handles and lives a minute; the job
        # object ends it with the check, so the limit holds.
        Case("validate ends a check's process and all it started at the limit",
             ["validate", fixture("spawn_in_process"), "--filter", "process-bounds",
              "--timeout", "3"], 0, present=["1 passed, 0 failed"], seconds=30),
        Case("render feeds a float WAV file into the input bit for bit",
             ["render", fixture("good_effect"), "--input", out("ramp.wav"), "--seconds", "0.01",
              "--block", "64", "-o", out("ramp-out.wav")], 0,
             check=lambda: expect_wav(out("ramp-out.wav"), 1, ramp)),
        Case("render feeds each channel of a 16-bit file into its input",
             ["render", fixture("stereo_effect"), "--input", out("stereo16.wav"), "--seconds",
              "0.01", "-o", out("stereo-out.wav")], 0,
             check=lambda: expect_wav(out("stereo-out.wav"), 2, stereo)),
        Case("render refuses a file at another rate",
             ["render", fixture("good_effect"), "--input", out("rate44100.wav"), "--seconds",
              "0.01", "-o", out("never.wav")], 1,
             present=["is at 44100 Hz, the run at 48000 Hz"]),
        Case("render takes a value at the sample it is set for",
             ["render", module, "--set", "Mode=zero", "--set", "Mode=+inf@700", "--seconds", "0.02",
              "--block", "512", "-o", out("set-at.wav")], 0,
             check=lambda: set_at_problems(out("set-at.wav"))),
        Case("validate passes a guarded filter", ["validate", fixture("shape_guarded_filter")], 0,
             present=[f"{RUN_CHECKS} passed, 0 failed"]),
        Case("validate passes a delay allocating at creation", ["validate", fixture("shape_delay")],
             0, present=[f"{RUN_CHECKS} passed, 0 failed"]),
        Case("validate passes a plugin working through a scratch buffer in pieces",
             ["validate", fixture("shape_scratch_in_pieces")], 0,
             present=[f"{RUN_CHECKS} passed, 0 failed"]),
        Case("validate passes a delay at the host's rate",
             ["validate", fixture("shape_delay_at_rate")], 0,
             present=[f"{RUN_CHECKS} passed, 0 failed"]),
        Case("validate passes an effect that sleeps on a stopped input and wakes",
             ["validate", fixture("shape_sleep_and_wake")], 0,
             present=['PASS  wakes             "QX Fixture" slept on silent input',
                      f"{RUN_CHECKS} passed, 0 failed"]),
        Case("validate passes a plugin that works a block at a time, with a note for it",
             ["validate", fixture("shape_block_normaliser")], 0,
             present=["NOTE  sample-accuracy", f"{RUN_CHECKS} passed, 0 failed"]),
        Case("validate fails the soak of a plugin too slow for real time",
             ["validate", fixture("shape_slow_block"), "--filter", "time-soak"], 1,
             present=["FAIL  time-soak         the median block is over the real-time budget"]),
        # Confirmed over its budget, it has the checks after the soak cut short, which then
        # fail nothing: the soak's failure stays the only one. Each check's process is a new
        # run of the tool, told of the soak's finding by the tool.
        Case("validate cuts the later checks of a plugin too slow for real time short",
             ["validate", fixture("shape_slow_block")], 1,
             present=["; again in a second soak: ",
                      "PASS  process-bounds    ", "PASS  owned-memory      ",
                      "cut short after 0.15 s of work, since time-soak found the median block at ",
                      " passed, 1 failed"],
             judge=lambda output: [] if {name for verdict, name in VERDICT_LINE.findall(output)
                                         if verdict == "FAIL"} == {"time-soak"}
             else ["a check other than time-soak fails"]),
        Case("validate fails the soak of a plugin far too slow again and again",
             ["validate", fixture("shape_slow_now_and_then"), "--filter", "time-soak"], 1,
             present=["FAIL  time-soak         blocks far over the real-time budget again and "
                      "again, in two soaks"]),
        Case("validate fails the soak of a plugin too slow at one label of an enum",
             ["validate", fixture("shape_slow_fold"), "--filter", "time-soak"], 1,
             present=['FAIL  time-soak         with "Character" = 2 ("Fold") the median block is '
                      "over the real-time budget of 1333.3 us, in two soaks"]),
        Case("validate fails the soak of a plugin too slow at the top of a range",
             ["validate", fixture("shape_slow_top_steps"), "--filter", "time-soak"], 1,
             present=['FAIL  time-soak         with "Steps" = 7 the median block is over the '
                      "real-time budget of 1333.3 us, in two soaks"]),
    ] + [
        Case(f"validate passes {what}", ["validate", fixture(f"shape_{kind}")], 0,
             present=[f"{RUN_CHECKS} passed, 0 failed"])
        for kind, what in (
            ("prewarped_guarded", "a prewarped lowpass that keeps its cutoff below Nyquist"),
            ("resonator_rings", "a resonator whose feedback rings but decays"),
            ("costly_fold", "a plugin that costs more, but not too much, at one label"))
    ] + [
        Case("validate passes a plugin that sets flush-to-zero and restores it",
             ["validate", fixture("shape_restore_flush")], 0, present=[f"{RUN_CHECKS} passed, 0 failed"]),
        Case("validate passes the good effect", ["validate", fixture("good_effect")], 0,
             present=[f"{RUN_CHECKS} passed, 0 failed"]),
        # Heap memory read before it was written: the module's malloc hands out blocks holding
        # the check's fill. Alone, as what the plain heap holds shows elsewhere only by chance.
        Case("validate sees a delay line never filled",
             ["validate", fixture("shape_delay_unfilled"), "--filter", "owned-memory"], 1,
             present=["FAIL  owned-memory      reads heap memory it never wrote: with the heap "
                      "blocks it takes without asking for zeros holding 0x7FFFFFFF quiet NaN with "
                      "payload, its output is non-finite from Output: sample 0 of block 0"]),
        Case("validate sees a member creation leaves out",
             ["validate", fixture("shape_fade_unset"), "--filter", "owned-memory"], 1,
             present=["its output differs from that with zeros there (the same twice), from "
                      "block 0"]),
        Case("validate passes a delay line from malloc that is filled",
             ["validate", fixture("shape_delay_filled"), "--filter", "owned-memory"], 0,
             present=["PASS  owned-memory      ", "1 passed, 0 failed"]),
        Case("validate passes an effect that announces its output in its first call",
             ["validate", fixture("announce_first_call")], 0,
             present=[f"{RUN_CHECKS} passed, 0 failed"]),
    ] + [
        # Just inside the rules whose other side the rows of BROKEN show.
        Case(f"validate passes {name}", ["validate", fixture(name)], 0,
             present=[f"{RUN_CHECKS} passed, 0 failed"])
        for name in ("build_text_fills_capacity", "balanced_reference", "no_host_reference")
    ] + [
        # Every call of the blocking fixtures, made at creation, prepare and destruction, where
        # they are allowed (the stand-ins forward them whole all the same).
        Case(f"validate passes {name}", ["validate", fixture(name)], 0,
             present=[f"{RUN_CHECKS} passed, 0 failed"])
        for name in ("blocking_outside_process", "blocking_outside_process_msvcrt")
    ] + [
        Case("validate sees an effect write into its input and says so in JSON",
             ["validate", fixture("write_input"), "--json", report], 1,
             present=["FAIL  input-untouched   process writes into an input buffer",
                      f"{RUN_CHECKS - 1} passed, 1 failed"],
             check=lambda: json_problems(report, fixture("write_input"))),
        Case("validate fails a check whose process printed something",
             ["validate", fixture("print_in_process"), "--filter", "process-bounds"], 1,
             present=['FAIL  process-bounds    printed something unexpected: "PASS  everything',
                      "0 passed, 1 failed"]),
    ] + [broken_case(fixture, *row) for row in BROKEN] + [
        filtered_case(fixture, *row) for row in SHAPES_BROKEN] + interrupt_cases(fixture, work)


def interrupt_cases(fixture, work):
    """Ctrl-C in the middle of a check: the job ends the check's process, and the console's
    handler removes the file being written once it has; render's and validate's alike."""
    table = []
    for name, command in (
            ("render", lambda folder: ["render", fixture("hang_in_process"), "--seconds", "1",
                                       "-o", os.path.join(folder, "out.wav")]),
            ("validate", lambda folder: ["validate", fixture("hang_in_process"), "--filter",
                                         "process-bounds", "--json",
                                         os.path.join(folder, "report.json")])):
        folder = os.path.join(work, f"interrupted-{name}")
        os.makedirs(folder)
        case = Case(f"Ctrl-C ends {name}'s check and removes its partial file", [name], None)
        case.runner = lambda args, folder=folder, command=command: interrupted(
            folder, args, command(folder))
        table.append(case)
    return table


def process_runs(pid):
    """False once the process has ended, whether or not anyone has reaped it yet."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as stat:
            line = stat.read()
    except OSError:
        return False
    return line[line.rfind(")") + 2:][:1] not in ("Z", "X")


def processes_naming(text):
    """The processes whose command line holds text."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                if text.encode() in cmdline.read() and process_runs(entry):
                    found.append(int(entry))
        except (OSError, ValueError):
            continue
    return found


def interrupted(folder, args, command):
    """What is wrong after qxhost, in the middle of a check whose module hangs, is sent SIGINT,
    which wine hands to the tool as the console's Ctrl-C: a process of the check left running,
    or a partial file left in folder. The tool is wine's process itself (QX_WINE_RAW execs it);
    the check's process is the other one whose command line names folder."""
    with open(os.path.join(folder, "..", os.path.basename(folder) + ".out"), "w") as out:
        tool = subprocess.Popen([args.wine_run, args.prefix, args.qxhost, *command], stdout=out,
                                stderr=subprocess.STDOUT, env=dict(os.environ, QX_WINE_RAW="1"))
        try:
            deadline = time.monotonic() + 30
            checks = []
            while time.monotonic() < deadline and tool.poll() is None:
                checks = [pid for pid in processes_naming(folder) if pid != tool.pid]
                partial = [name for name in os.listdir(folder) if ".partial-" in name]
                if checks and partial:
                    break
                time.sleep(0.05)
            if not checks:
                return [f"no check's process seen; the tool ended with {tool.poll()}"]
            time.sleep(0.5)  # into the module's hanging call
            os.kill(tool.pid, signal.SIGINT)
            tool.wait(timeout=20)
        finally:
            if tool.poll() is None:
                tool.kill()
                tool.wait()
    problems = []
    deadline = time.monotonic() + 10
    while any(process_runs(pid) for pid in checks) and time.monotonic() < deadline:
        time.sleep(0.05)
    problems += [f"the check's process {pid} still runs" for pid in checks if process_runs(pid)]
    problems += [f"left behind: {name}" for name in os.listdir(folder) if ".partial" in name]
    return problems


def run_case(args, case):
    if case.runner is not None:
        return case.runner(args), ""
    started = time.monotonic()
    result = subprocess.run([args.wine_run, args.prefix, args.qxhost, *case.args],
                            check=False, capture_output=True, text=True, timeout=120)
    output = result.stdout + result.stderr
    took = time.monotonic() - started
    problems = []
    if case.seconds is not None and took > case.seconds:
        problems.append(f"took {took:.1f} s, at most {case.seconds} s expected")
    if case.judge is not None:
        problems += case.judge(output)
    if case.status == "failure":
        if result.returncode == 0:
            problems.append("exit status 0, a failure expected")
    elif result.returncode != case.status:
        problems.append(f"exit status {result.returncode}, {case.status} expected")
    problems += [f"missing: {text!r}" for text in case.present if text not in output]
    problems += [f"unexpected: {text!r}" for text in case.absent if text in output]
    if case.check is not None and not problems:
        problems += case.check()
    return problems, output


def main():
    parser = argparse.ArgumentParser()
    for option in ("--wine-run", "--prefix", "--qxhost", "--module", "--fixtures", "--no-resource"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        shutil.copyfile(args.module, os.path.join(work, "Diagnostic"))
        table = cases(args.module, lambda name: os.path.join(args.fixtures, name + ".qxd"),
                      args.no_resource, work)
        with concurrent.futures.ThreadPoolExecutor(max_workers=min(len(table), 12)) as pool:
            outcomes = list(pool.map(lambda case: run_case(args, case), table))
    failed = 0
    for case, (problems, output) in zip(table, outcomes):
        print(f"{'ok' if not problems else 'FAIL'}: {case.name} (qxhost {' '.join(case.args[:1])})")
        if problems:
            failed += 1
            print("    " + "\n    ".join(problems))
            print("    output:\n" + "".join(f"      {line}\n" for line in output.splitlines()))
    print(f"{len(table) - failed} of {len(table)} cases as expected")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
