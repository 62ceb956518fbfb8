#pragma once
// Runs one processing host script (format in ProcessingScriptFormat.h) against a plugin made
// by a factory, checking the block rules after every block and the call rules after every
// operation. Answers the first rule broken, or Violation::None.

#include "BlockInvariants.h"
#include "RecordingHost.h"
#include "ScriptMemory.h"
#include "qx/MpFactoryInterfaces.h"

#include <cstdint>
#include <functional>
#include <span>

namespace qx::fuzz {

// The plugin a script drives: where the factory finds it, and the id of its audio output.
struct PluginUnderTest {
    const char16_t* identifier;
    std::int32_t subType;
    std::int32_t outputPinId;
};

struct ProcessingRunContext {
    IMpFactory2& factory;
    PluginUnderTest plugin;
    ScriptMemory& memory;
    RecordingHost& host;
    // What else goes on in the host between its calls into the module; may be empty.
    std::function<void()> betweenCalls;
};

Violation runProcessingScript(ProcessingRunContext& context, std::span<const std::uint8_t> input);

} // namespace qx::fuzz
