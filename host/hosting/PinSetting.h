#pragma once
// A value for one of a plugin's input pins, given on the command line as PIN=VALUE, or as
// PIN=VALUE@SAMPLE for a value that takes effect at that sample of the run.

#include "description/Description.h"
#include "description/PinValue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qxhost {

struct PinSetting {
    const PinDescription* pin = nullptr;
    std::vector<std::uint8_t> bytes; // the value as the pin takes it
    std::string shown;               // e.g. "Mode=+inf (1)"
    std::int64_t position = 0;       // the sample of the run it takes effect at
};

// The value is read as parsePinValue reads it. Throws HostError on a pin or value the plugin
// does not have, or a value outside the pin's range. The
// position is what follows the last "@" when that is a whole number, else 0.
PinSetting parsePinSetting(const PluginDescription& plugin, const std::string& assignment);

} // namespace qxhost
