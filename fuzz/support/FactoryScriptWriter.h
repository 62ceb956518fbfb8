#pragma once
// Writes factory host scripts in the format FactoryScript.h describes: the seed inputs of the
// factory harness.

#include "FactoryScriptFormat.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qx::fuzz {

class FactoryScriptWriter {
public:
    // instantiate (or instantiateBare) with an identifier made by naming from units and place.
    FactoryScriptWriter& create(bool bare, factory_script::IdentifierKind naming,
                                std::u16string_view units, std::int32_t subType,
                                bool nullHost = false, bool nullSlot = false,
                                std::uint8_t place = 0);
    FactoryScriptWriter& buildInfo(std::int32_t capacity, bool nullText = false,
                                   bool nullRevision = false);
    // One of the factory's identifiers (0 to 2) or kIidPlugin (3), or one byte changed.
    FactoryScriptWriter& query(std::uint8_t named, bool oneByteChanged = false,
                               bool nullSlot = false);
    FactoryScriptWriter& entry();

    const std::vector<std::uint8_t>& bytes() const noexcept { return out; }

private:
    void u8(std::uint8_t value) { out.push_back(value); }
    void u16(std::uint16_t value);
    void i32(std::int32_t value);

    std::vector<std::uint8_t> out;
};

} // namespace qx::fuzz
