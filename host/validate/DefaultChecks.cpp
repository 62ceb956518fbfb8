// defaults: a pin's default is stated once, in the description. A host sends it first; a host
// that sends nothing leaves the plugin at the value its code starts from. The two must give
// the same output, or the plugin sounds one way in one host and another way in the next: for
// each pin with a described default, the plugin run with every first value sent is compared,
// bit for bit, with the run that leaves that one pin unsent.

#include "validate/ControlValues.h"
#include "validate/RunConditionChecks.h"
#include "validate/ScriptedRun.h"

#include <algorithm>
#include <optional>

namespace qxhost::validate {

namespace {

constexpr std::int32_t kBlock = 64;
constexpr std::int32_t kRunSamples = 4096;
constexpr double kRate = 48000.0;

// The outputs of a fresh instance given every pin's ordinary first value but unsent's.
std::optional<Recording> runWithout(CheckedModule& checked, const CheckContext& context,
                                    const PluginDescription& plugin, const PinDescription* unsent,
                                    std::string& fault) {
    // The module loaded afresh, so that one run's static memory is not another's difference.
    checked.reload();
    ScriptedRun run(checked, plugin, context.seed, kBlock, kRate);
    run.record();
    EventList first;
    first.addStart(0);
    for (const PinDescription* pin : controlInputs(plugin)) {
        if (pin != unsent) {
            first.addPinValue(0, pin->id, ordinaryValue(*pin).bytes);
        }
    }
    EventList none;
    for (std::int32_t done = 0; done < kRunSamples; done += kBlock) {
        if (!run.block(done == 0 ? first : none)) {
            fault = run.fault() + " in the block from sample " + std::to_string(done);
            return std::nullopt;
        }
    }
    return run.recorded();
}

} // namespace

CheckResult checkDefaults(const CheckContext& context) {
    CheckedModule checked(context);
    std::string notes;
    std::size_t judged = 0;
    for (const PluginDescription& plugin : checked.plugins()) {
        std::vector<const PinDescription*> defaulted;
        for (const PinDescription* pin : controlInputs(plugin)) {
            if (pin->defaultValue) {
                defaulted.push_back(pin);
            }
        }
        if (defaulted.empty()) {
            continue;
        }
        const std::string whose = "\"" + plugin.id + "\": ";
        std::string fault;
        const auto sent = runWithout(checked, context, plugin, nullptr, fault);
        const auto again = runWithout(checked, context, plugin, nullptr, fault);
        if (!sent || !again) {
            return {Verdict::Fail, whose + "with every first value sent, " + fault};
        }
        if (firstDifference(*sent, *again, kRunSamples) < kRunSamples) {
            notes += whose + "differs from itself run twice on the same input, so its defaults "
                             "cannot be judged; ";
            continue;
        }
        for (const PinDescription* pin : defaulted) {
            const auto unsent = runWithout(checked, context, plugin, pin, fault);
            const std::string what = whose + "\"" + pin->name + "\"";
            if (!unsent) {
                return {Verdict::Fail, what + " not sent: " + fault};
            }
            ++judged;
            const std::int32_t differs = firstDifference(*sent, *unsent, kRunSamples);
            if (differs < kRunSamples) {
                return {Verdict::Fail,
                        what + ": the description's default is " + ordinaryValue(*pin).text +
                            ", but the code starts elsewhere: with no value sent the output "
                            "differs from that with " +
                            ordinaryValue(*pin).text + " sent, from sample " +
                            std::to_string(differs)};
            }
        }
    }
    if (!notes.empty()) {
        notes.resize(notes.size() - 2);
        return {Verdict::Note, notes};
    }
    if (judged == 0) {
        return {Verdict::Pass, "no input control pin with a default in the description"};
    }
    return {Verdict::Pass, std::to_string(judged) +
                               " default(s) of the description: the same output bit for bit "
                               "whether the host sends it first or nothing"};
}

} // namespace qxhost::validate
