// libFuzzer harness of the module's entry and factory: each input is a script of creation
// requests, build-information requests and queries (see support/FactoryScriptFormat.h).
// A wrong answer stops the run at once, with the rule named.

#include "NanfallTargets.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qx::fuzz::FactoryViolation found = qx::fuzz::runModuleFactory({data, size});
    if (found != qx::fuzz::FactoryViolation::None) {
        std::fprintf(stderr, "broken rule: %s\n", qx::fuzz::describe(found));
        __builtin_trap();
    }
    return 0;
}
