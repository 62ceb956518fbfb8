/*
 * Builds a script by appending one operation per call to a byte vector; each call returns the
 * writer, so calls can be chained. Fields must go out in the order the runner reads them, because
 * nothing in the bytes marks where one ends.
 */
#include "FactoryScriptWriter.h"

namespace qx::fuzz {

namespace {

using namespace factory_script;

constexpr int kBitsPerByte = 8;

} // namespace

// Low byte first: 0x1234 is written as 0x34, 0x12.
void FactoryScriptWriter::u16(std::uint16_t value) {
    u8(static_cast<std::uint8_t>(value));
    u8(static_cast<std::uint8_t>(value >> kBitsPerByte));
}

void FactoryScriptWriter::i32(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    u16(static_cast<std::uint16_t>(bits));
    u16(static_cast<std::uint16_t>(bits >> (2 * kBitsPerByte)));
}

FactoryScriptWriter& FactoryScriptWriter::create(bool bare, IdentifierKind naming,
                                                 std::u16string_view units, std::int32_t subType,
                                                 bool nullHost, bool nullSlot, std::uint8_t place) {
    u8(static_cast<std::uint8_t>(bare ? FactoryOp::Bare : FactoryOp::Create));
    u8(static_cast<std::uint8_t>(naming));
    u8(place);
    // The replacement for OneUnitChanged is the first of the units, which are also written in full
    // below.
    u16(units.empty() ? 0 : static_cast<std::uint16_t>(units.front()));
    // Pass at most kMaxExtraUnits units. The runner takes the length modulo 41, so it would read
    // 41 units as none and their bytes as the next fields.
    u8(static_cast<std::uint8_t>(units.size()));
    for (const char16_t unit : units) {
        u16(static_cast<std::uint16_t>(unit));
    }
    // Raw carries any sub-type unchanged, including 0 and 1.
    u8(static_cast<std::uint8_t>(SubTypeKind::Raw));
    i32(subType);
    u8(static_cast<std::uint8_t>((nullHost ? kNullHostBit : 0U) | (nullSlot ? kNullSlotBit : 0U)));
    return *this;
}

FactoryScriptWriter& FactoryScriptWriter::buildInfo(std::int32_t capacity, bool nullText,
                                                    bool nullRevision) {
    u8(static_cast<std::uint8_t>(FactoryOp::Build));
    u8(static_cast<std::uint8_t>((nullText ? kNullTextBit : 0U) |
                                 (nullRevision ? kNullRevisionBit : 0U)));
    u8(static_cast<std::uint8_t>(CapacityKind::Raw));
    i32(capacity);
    return *this;
}

FactoryScriptWriter& FactoryScriptWriter::query(std::uint8_t named, bool oneByteChanged,
                                                bool nullSlot) {
    u8(static_cast<std::uint8_t>(FactoryOp::Query));
    u8(static_cast<std::uint8_t>(oneByteChanged ? IidChoice::KnownOneByteChanged
                                                : IidChoice::Known));
    // The runner takes this modulo 4, or modulo 3 when one byte is to change.
    u8(named);
    // Bytes 1 and 2 also steer the one-byte change: byte 1 of the identifier is XORed with 2 | 1 =
    // 3.
    for (int i = 1; i < kIidBytes; ++i) {
        u8(static_cast<std::uint8_t>(i));
    }
    u8(nullSlot ? kNullQuerySlotBit : 0);
    return *this;
}

FactoryScriptWriter& FactoryScriptWriter::entry() {
    u8(static_cast<std::uint8_t>(FactoryOp::Entry));
    return *this;
}

} // namespace qx::fuzz
