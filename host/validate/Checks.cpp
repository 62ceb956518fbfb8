// The checks of validate, in the order they run: the file, the factory, the plugins, then
// processing, its timing first: a plugin it finds over its real-time budget has the work of the
// checks after it cut short.

#include "validate/Check.h"
#include "validate/FactoryChecks.h"
#include "validate/ModuleChecks.h"
#include "validate/PluginChecks.h"
#include "validate/ProcessingChecks.h"
#include "validate/RunConditionChecks.h"
#include "validate/ScriptedChecks.h"

#include <array>

namespace qxhost::validate {

namespace {

// Each row gives the name, the summary, the routine and whether it runs for each plugin. The first
// five look at the module as a whole and leave the last field at its default of false; the rows
// from create on set it to true. The summaries are plain text: nothing ties a limit they state to
// the routine, so a change to one needs a change to the other. In time-soak, a block of 64 samples
// at 48 kHz has a budget of 1.33 ms, and 20,000 of them make about 26.7 seconds of sound.
const Check kChecks[] = {
    {"export", "the module loads and exports MP_GetFactory, which hands out a factory",
     checkExport},
    {"load-time", "loading, reading the description and unloading take under 100 ms",
     checkLoadTime},
    {"description", "the description is found without loading the module and parses",
     checkDescription},
    {"factory-identity",
     "the three factory identifiers give one pointer; others, the COM identity among them, "
     "give ResultUnavailable and a null slot; addRef and release",
     checkFactoryIdentity},
    {"build-info", "reportBuildInfo reports a revision and a text and keeps to the capacity",
     checkBuildInfo},
    {"create", "every described plugin id is created at sub-type 0, with and without the host",
     checkCreate, true},
    {"unknown-ids",
     "ids with trailing garbage, in other letter case or at another sub-type create nothing",
     checkUnknownIds, true},
    {"pins", "setBuffer accepts exactly the pin ids the description lists", checkPins, true},
    {"plugin-identity",
     "every view gives the same kIidUnknown pointer; one reference count across views; "
     "foreign identifiers refused",
     checkPluginIdentity, true},
    {"plugin-lifetime", "destruction releases the host services exactly once", checkPluginLifetime,
     true},
    {"time-soak",
     "20,000 blocks of 64 samples, with value changes, timed against the real-time budget at "
     "48 kHz: the median block within it (over it in a second soak too fails), also with each "
     "enum label and range bound held, no block far over it again and again; a plugin it fails "
     "for its median has the later checks cut short",
     checkTimeSoak, true},
    {"process-bounds",
     "random blocks and event lists write nothing outside the block; buffers sit against "
     "no-access pages",
     checkProcessBounds, true},
    {"owned-memory",
     "every heap block the plugin allocates, at creation too, sits against a no-access page, "
     "after it and then before it: no access outside the plugin's own blocks",
     checkOwnedMemory, true},
    {"host-calls",
     "every host call is made on the calling thread, during a call into the plugin, with "
     "fitting arguments",
     checkHostCalls, true},
    {"process-alloc", "no heap allocation during process", checkProcessAllocations, true},
    {"realtime-calls",
     "no lock or wait, sleep, file or socket I/O, or thread or process start during process",
     checkRealtimeCalls, true},
    {"output-written",
     "an output that streams has every sample of each block written, from blockPosition on",
     checkOutputWritten, true},
    {"output-held",
     "an output that does not stream holds one value from where the plugin says so until it "
     "says anything again",
     checkOutputHeld, true},
    {"outputs-announced",
     "every audio output's streaming state is told the host in the process call that carries "
     "the start event",
     checkOutputsAnnounced, true},
    {"input-untouched", "process never writes into an audio input's buffer", checkInputUntouched,
     true},
    {"output-finite",
     "non-finite output fails, but is a note for a plugin in the category \"Diagnostic\" "
     "(a failure there too with --strict-finite)",
     checkOutputFinite, true},
    {"fp-environment",
     "flush-to-zero, denormals-are-zero, rounding and exception masks (SSE and x87) are as "
     "they were after every call into the module",
     checkFloatEnvironment, true},
    {"control-values",
     "every input control pin given extreme values (NaN, infinities, huge, subnormal, 32-bit "
     "extremes, values beyond the labels) at a block start and in mid-block, then set back: no "
     "fault, no hang, finite output after; a value inside a declared range held 0.75 s, finite",
     checkControlValues, true},
    {"output-settles",
     "after a second of silence no output sample is subnormal (a note for a plugin in the "
     "category \"Diagnostic\")",
     checkOutputSettles, true},
    {"sample-accuracy",
     "a value change takes effect at its sample: nothing before it changes, and a plugin whose "
     "output does not depend on the cut into blocks gives the same output for a change in "
     "mid-block as at a block start",
     checkSampleAccuracy, true},
    {"long-life",
     "five seconds with value changes give the same output alone, interleaved with a second "
     "instance, and with new buffers now and then, the old ones made no-access; 2.4 million "
     "samples at 192 kHz without a fault, non-finite output or a runaway peak",
     checkLongLife, true},
    {"rates",
     "at 44.1, 48, 96 and 192 kHz, in blocks of 1, 61, 64, 512 and 4096 (the longest block "
     "announced), told through the host's timing and prepare (up, then down from 192 to 44.1 "
     "kHz): no fault, no write outside the block, every output written, finite output, where "
     "the plain run had none of it; each bound of a declared range too",
     checkRates, true},
    {"wakes",
     "an effect whose input stops streaming (the notice, then silence) may sleep, and when its "
     "input streams again with the notice it is called, streams its outputs and writes them",
     checkWakes, true},
    {"defaults",
     "each default the description gives a pin is where the code starts: the same output "
     "whether the host sends it first or nothing",
     checkDefaults, true},
};

} // namespace

// The span takes its length from the array, so a new row is picked up without a count to keep in
// step, and its place in the table is its place in the run. A row must therefore go after any
// check whose finding it depends on; one that is to be cut short for a plugin over its budget
// belongs below time-soak. The table lives as long as the process, so the span and the names and
// summaries in it can be kept without a copy.
std::span<const Check> allChecks() {
    return kChecks;
}

} // namespace qxhost::validate
