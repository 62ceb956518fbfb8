/*
 * Turns a recorded host call into one line of text. The operation picks the wording, helpers name
 * the interface identifier and the pin, and a suffix tells of calls made outside a plugin call or
 * on another thread. Nothing is changed or kept between calls, so the text depends only on the
 * record and the optional description.
 */
#include "hosting/CallText.h"

#include "hosting/HostedPlugin.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace qxhost {

namespace {

struct NamedIid {
    const QxGuid* iid;
    const char* name;
};

// Searched from the top by comparing the identifier's bytes; an identifier missing here is printed
// as hex digits instead.
const NamedIid kNamedIids[] = {
    {&QX_IID_UNKNOWN, "kIidUnknown"},
    {&QX_IID_COM_UNKNOWN, "the COM identity"},
    {&QX_IID_PLUGIN, "kIidPlugin"},
    {&QX_IID_PLUGIN2, "kIidPlugin2"},
    {&QX_IID_LEGACY_INITIALIZATION, "kIidLegacyInitialization"},
    {&QX_IID_FACTORY_A, "kIidFactoryA"},
    {&QX_IID_FACTORY_B, "kIidFactoryB"},
    {&QX_IID_HOST_SERVICES, "kIidHostServices"},
    {&QX_IID_HOST_AUX, "kIidHostAux"},
    {&QX_IID_HOST_TIMING, "kIidHostTiming"},
};

// The pin id doubles as the index into the description's pins. An id outside that range, such as 7
// for a plugin with three pins, gives just "pin 7", so a bad id from a plugin can still be shown.
std::string pinText(std::int32_t pinId, const PluginDescription* plugin) {
    std::string text = "pin " + std::to_string(pinId);
    if (plugin != nullptr && pinId >= 0 && static_cast<std::size_t>(pinId) < plugin->pins.size()) {
        text += " " + plugin->pins[static_cast<std::size_t>(pinId)].name;
    }
    return text;
}

// The order of the tests matters: the thread is mentioned only for calls made while a plugin call
// was running. An ordinary call gets no suffix.
std::string where(const HostCall& call) {
    if (!call.duringPluginCall) {
        return " [outside any call into the plugin]";
    }
    if (!call.onPluginThread) {
        return " [on another thread]";
    }
    return "";
}

} // namespace

std::string iidName(const QxGuid& iid) {
    for (const NamedIid& known : kNamedIids) {
        if (std::memcmp(known.iid->bytes, iid.bytes, sizeof iid.bytes) == 0) {
            return known.name;
        }
    }
    // The first three groups are stored with their lowest byte first, so they are printed in
    // reverse: leading bytes 01 02 03 04 come out as 04030201. The last eight bytes keep their
    // order. The text takes 38 characters plus the terminator, which fits the 40 of the buffer.
    const std::uint8_t* b = iid.bytes;
    char text[40];
    std::snprintf(text, sizeof text,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3],
                  b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

std::string describeCall(const HostCall& call, const PluginDescription* plugin) {
    std::string text;
    // The meaning of call.value depends on the operation: a count for the reference calls, a size
    // in bytes for setPinValue, a rate for getTiming. There is no default, so an operation without
    // a case would yield nothing but the suffix from where; a new one needs its own case.
    switch (call.operation) {
    case HostOperation::QueryInterface:
    case HostOperation::AuxQueryInterface:
        // Both interfaces share this wording; the "aux." prefix alone tells them apart.
        text = std::string(call.operation == HostOperation::AuxQueryInterface ? "aux." : "") +
               "queryInterface(" + iidName(call.iid) + ") -> " + resultName(call.result);
        break;
    case HostOperation::AddRef:
        text = "addRef() -> " + std::to_string(call.value);
        break;
    case HostOperation::Release:
        text = "release() -> " + std::to_string(call.value);
        break;
    case HostOperation::AuxAddRef:
        text = "aux.addRef() -> " + std::to_string(call.value);
        break;
    case HostOperation::AuxRelease:
        text = "aux.release() -> " + std::to_string(call.value);
        break;
    case HostOperation::SetPinValue:
        text = "setPinValue(position " + std::to_string(call.position) + ", " +
               pinText(call.pinId, plugin) + ", " + std::to_string(call.value) + " bytes)";
        break;
    case HostOperation::SetPinStreaming:
        text = "setPinStreaming(position " + std::to_string(call.position) + ", " +
               pinText(call.pinId, plugin) + ", " + std::to_string(call.value) + ")";
        break;
    case HostOperation::RequestSleep:
        text = "requestSleep()";
        break;
    case HostOperation::Reserved7:
        text = "the seventh operation, which is reserved";
        break;
    case HostOperation::FillSleepCountdown:
        // With a null argument there is nowhere to write, so the text shows no value.
        text = call.nullArgument
                   ? std::string("fillSleepCountdown(null)")
                   : "fillSleepCountdown(&countdown) -> host writes " + std::to_string(call.value);
        break;
    case HostOperation::AuxOther:
        text = "an operation of the auxiliary interface beyond its identity";
        break;
    case HostOperation::TimingAddRef:
        text = "timing.addRef() -> " + std::to_string(call.value);
        break;
    case HostOperation::TimingRelease:
        text = "timing.release() -> " + std::to_string(call.value);
        break;
    case HostOperation::GetTiming:
        text = call.nullArgument
                   ? std::string("timing.getTiming(null)")
                   : "timing.getTiming(&timing) -> rate " + std::to_string(call.value) + " Hz";
        break;
    }
    return text + where(call);
}

} // namespace qxhost
