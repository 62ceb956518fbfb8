/*
 * Binds the general script runners to Nanfall and to the module entry, and turns a broken rule
 * into a crash. Each run function builds its static factory or context on the first call and
 * reuses it for later inputs, so only the first one pays for setup. The three share one sample
 * memory and, where they use a host, one recording host.
 */
#include "NanfallTargets.h"

#include "FillScript.h"
#include "MpExport.h"
#include "MpFactory.h"
#include "Nanfall.h"
#include "ProcessingScript.h"

#include <cstdio>

namespace qx::fuzz {

namespace {

// What the module promises to report, written out here rather than taken from its code.
constexpr std::u16string_view kBuildText = u"MS Compiler V1938 (Release)";
constexpr std::int32_t kNanfallOutputPinId = 1;

ScriptMemory& sharedMemory() {
    static ScriptMemory memory;
    return memory;
}

RecordingHost& sharedHost() {
    static RecordingHost host;
    return host;
}

} // namespace

Violation runNanfallProcessing(std::span<const std::uint8_t> input) {
    static MpFactory factory;
    // The static initialiser makes addClass run once per process rather than once per input.
    static const bool registered = [] {
        factory.addClass(kNanfallSubType, kNanfallIdentifier, &createNanfall);
        return true;
    }();
    // The empty last member means no betweenCalls hook, which the runner tests before calling.
    static ProcessingRunContext context{factory,
                                        {kNanfallIdentifier, kNanfallSubType, kNanfallOutputPinId},
                                        sharedMemory(),
                                        sharedHost(),
                                        {}};
    (void)registered;
    return runProcessingScript(context, input);
}

Violation runNanfallFill(std::span<const std::uint8_t> input) {
    return runFillScript(sharedMemory(), input);
}

FactoryViolation runModuleFactory(std::span<const std::uint8_t> input) {
    static FactoryRunContext context{&MP_GetFactory, kNanfallIdentifier, kBuildText,
                                     kSdkRevision,   sharedMemory(),     sharedHost()};
    return runFactoryScript(context, input);
}

namespace {

// stderr is unbuffered by default, so the rule's name is out before the trap ends the process.
void stop(const char* broken) noexcept {
    std::fprintf(stderr, "broken rule: %s\n", broken);
    __builtin_trap();
}

} // namespace

void stopAtBrokenRule(Violation found) noexcept {
    if (found != Violation::None) {
        stop(describe(found));
    }
}

void stopAtBrokenRule(FactoryViolation found) noexcept {
    if (found != FactoryViolation::None) {
        stop(describe(found));
    }
}

} // namespace qx::fuzz
