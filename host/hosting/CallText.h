#pragma once
// Host calls and identifiers as text, for run's listing and validate's trace.

#include "description/Description.h"
#include "hosting/HostServices.h"
#include "qx_contract.h"

#include <string>

namespace qxhost {

// "kIidHostAux", or the identifier in its standard text form when it is none of the contract's.
std::string iidName(const QxGuid& iid);
// "setPinStreaming(position 0, pin 1 Output, 1)"; plugin, when given, names the pins.
std::string describeCall(const HostCall& call, const PluginDescription* plugin);

} // namespace qxhost
