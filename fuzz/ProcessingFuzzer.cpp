// libFuzzer harness of the processing path: each input is a host script that creates Nanfall
// through the factory and drives it block by block (see support/ProcessingScriptFormat.h).
// A broken rule stops the run at once, with the rule named.

#include "NanfallTargets.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qx::fuzz::Violation found = qx::fuzz::runNanfallProcessing({data, size});
    if (found != qx::fuzz::Violation::None) {
        std::fprintf(stderr, "broken rule: %s\n", qx::fuzz::describe(found));
        __builtin_trap();
    }
    return 0;
}
