#include "NanfallTargets.h"

#include "MpExport.h"
#include "MpFactory.h"
#include "Nanfall.h"
#include "ProcessingScript.h"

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
    static const bool registered = [] {
        factory.addClass(kNanfallSubType, kNanfallIdentifier, &createNanfall);
        return true;
    }();
    static ProcessingRunContext context{factory,
                                        {kNanfallIdentifier, kNanfallSubType, kNanfallOutputPinId},
                                        sharedMemory(),
                                        sharedHost(),
                                        {}};
    (void)registered;
    return runProcessingScript(context, input);
}

FactoryViolation runModuleFactory(std::span<const std::uint8_t> input) {
    static FactoryRunContext context{&MP_GetFactory, kNanfallIdentifier, kBuildText,
                                     kSdkRevision,   sharedMemory(),     sharedHost()};
    return runFactoryScript(context, input);
}

} // namespace qx::fuzz
