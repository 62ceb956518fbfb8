// libFuzzer harness of the store loops behind Nanfall's fill: each input is a list of runs
// to fill (see support/FillScript.h).
// A broken rule stops the run at once, with the rule named.

#include "NanfallTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qx::fuzz::stopAtBrokenRule(qx::fuzz::runNanfallFill({data, size}));
    return 0;
}
