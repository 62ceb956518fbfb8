#pragma once
// Runs one factory host script against the module's entry: random UTF-16 identifiers and
// sub-types for both creation operations, random capacities and null buffers for the build
// information, random identifiers for the factory's queryInterface. Each answer is checked
// against what the module promises; the first wrong one is answered.

// (format in FactoryScriptFormat.h)

#include "RecordingHost.h"
#include "ScriptMemory.h"
#include "qx/MpResult.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace qx::fuzz {

enum class FactoryViolation : std::uint8_t {
    None,
    CreationAnswer,      // wrong result or slot from instantiate or instantiateBare
    CreatedObjectBroken, // a created plugin does not behave as one
    BuildInfoAnswer,     // wrong result, revision or text from reportBuildInfo
    TextOutsideCapacity, // reportBuildInfo wrote where it was given no room
    QueryAnswer,         // wrong result or slot from the factory's queryInterface
    EntryAnswer,         // MP_GetFactory answered something else than the one factory
};

const char* describe(FactoryViolation violation) noexcept;

using GetFactoryFn = MpResult (*)(void** out) noexcept;

struct FactoryRunContext {
    GetFactoryFn getFactory;
    std::u16string_view registeredIdentifier; // the one identifier at sub-type 0
    std::u16string_view buildText;            // without its zero unit
    std::int32_t revision;
    ScriptMemory& memory;
    RecordingHost& host;
};

FactoryViolation runFactoryScript(FactoryRunContext& context, std::span<const std::uint8_t> input);

} // namespace qx::fuzz
