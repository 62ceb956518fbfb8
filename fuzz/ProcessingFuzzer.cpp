// libFuzzer harness of the processing path: each input is a host script that creates Nanfall
// through the factory and drives it block by block (see support/ProcessingScriptFormat.h).
// A broken rule stops the run at once, with the rule named.

#include "NanfallTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qx::fuzz::stopAtBrokenRule(qx::fuzz::runNanfallProcessing({data, size}));
    return 0;
}
