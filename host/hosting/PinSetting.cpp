/*
 * Takes a --set assignment apart into pin name, value text and optional position, then looks the
 * name up in the plugin's description and has the value parsed for that pin. Whatever does not fit
 * ends in a UsageError.
 */
#include "hosting/PinSetting.h"

#include "HostError.h"

#include <charconv>

namespace qxhost {

PinSetting parsePinSetting(const PluginDescription& plugin, const std::string& assignment) {
    const auto equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw UsageError("--set wants PIN=VALUE or PIN=VALUE@SAMPLE, not \"" + assignment + "\"");
    }
    const std::string name = assignment.substr(0, equals);
    std::string text = assignment.substr(equals + 1);
    PinSetting setting;
    // The last "@" splits off the position, so "Gain=a@b@480" leaves the value text "a@b" and
    // position 480.
    const auto at = text.rfind('@');
    if (at != std::string::npos) {
        const std::string where = text.substr(at + 1);
        const char* end = where.data() + where.size();
        const auto [stop, error] = std::from_chars(where.data(), end, setting.position);
        // On overflow from_chars still consumes all the digits, so stop == end means a well-formed
        // number that is merely too large.
        if (error == std::errc::result_out_of_range && stop == end) {
            throw UsageError("--set " + assignment + ": the position after \"@\" is beyond " +
                             "any run; give a sample number within the run");
        }
        if (error != std::errc() || stop != end || where.empty() || setting.position < 0) {
            throw UsageError("--set " + assignment +
                             ": the position after \"@\" wants a sample number of at least 0");
        }
        text.resize(at);
    }
    // Points into plugin, which must outlive the setting.
    setting.pin = plugin.findPin(name);
    if (setting.pin == nullptr) {
        throw UsageError("plugin \"" + plugin.id + "\" has no pin \"" + name + "\"");
    }
    std::string error;
    auto value = parsePinValue(*setting.pin, text, error);
    if (!value) {
        throw UsageError(error);
    }
    setting.bytes = std::move(value->bytes);
    setting.shown = name + "=" + value->shown;
    return setting;
}

} // namespace qxhost
