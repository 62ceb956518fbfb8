// libFuzzer harness of the module's entry and factory: each input is a script of creation
// requests, build-information requests and queries (see support/FactoryScriptFormat.h).
// A broken rule stops the run at once, with the rule named.

#include "NanfallTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qx::fuzz::stopAtBrokenRule(qx::fuzz::runModuleFactory({data, size}));
    return 0;
}
