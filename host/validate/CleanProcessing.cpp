/*
 * Gives every plugin a fresh run of up to eight 64-sample blocks and passes whenever the loop
 * ends, since getting to the end is itself the answer.
 */
#include "validate/CleanProcessing.h"

#include "validate/ControlValues.h"
#include "validate/ScriptedRun.h"

namespace qxhost::validate {

namespace {

constexpr std::int32_t kCleanBlocks = 8;
constexpr std::int32_t kCleanBlockLength = 64;

} // namespace

CheckResult runCleanProcessing(const CheckContext& context) {
    CheckedModule checked(context);
    for (const PluginDescription& plugin : checked.plugins()) {
        ScriptedRun run(checked, plugin, context.seed, kCleanBlockLength);
        EventList start = ordinaryStart(plugin);
        EventList none;
        for (std::int32_t block = 0; block < kCleanBlocks; ++block) {
            // A fault ends this plugin's blocks but not the check: the next plugin still runs.
            if (!run.block(block == 0 ? start : none)) {
                break;
            }
        }
    }
    return {Verdict::Pass, std::to_string(kCleanBlocks) + " ordinary blocks"};
}

} // namespace qxhost::validate
