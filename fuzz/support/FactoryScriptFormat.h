#pragma once
// The byte format of a factory host script, shared by the runner and the seed writer.
//
//   script     := op*
//   op         := u8 (FactoryOp, modulo kFactoryOpCount) and its body:
//   Create     := identifier, u8 SubTypeKind, i32, u8 flags (kNullHostBit, kNullSlotBit)
//   Bare       := identifier, u8 SubTypeKind, i32, u8 flags (kNullSlotBit)
//   identifier := u8 IdentifierKind, u8 place, u16 unit, u8 length (modulo
//                 kMaxExtraUnits + 1), that many u16 units
//   Build      := u8 flags (kNullTextBit, kNullRevisionBit), u8 CapacityKind, i32
//   Query      := u8 IidChoice, 16 bytes, u8 flags (kNullQuerySlotBit)
//   Entry      := nothing

#include <cstddef>
#include <cstdint>

namespace qx::fuzz::factory_script {

enum class FactoryOp : std::uint8_t { Create, Bare, Build, Query, Entry };
inline constexpr std::uint8_t kFactoryOpCount = 5;

enum class IdentifierKind : std::uint8_t {
    Registered,     // the registered identifier
    OneUnitChanged, // its unit at place (modulo its length) replaced by unit
    Extended,       // followed by the extra units
    Random,         // the extra units alone
    Null,           // no identifier at all
};
inline constexpr std::uint8_t kIdentifierKindCount = 5;
inline constexpr std::size_t kMaxExtraUnits = 40;

enum class SubTypeKind : std::uint8_t { Zero, One, Raw };
inline constexpr std::uint8_t kSubTypeKindCount = 3;
inline constexpr std::uint8_t kNullHostBit = 0x01;
inline constexpr std::uint8_t kNullSlotBit = 0x02;

enum class CapacityKind : std::uint8_t {
    Full,     // exactly the text and its zero unit
    Small,    // the i32 modulo 41
    Raw,      // any i32
    Negative, // minus the i32's low byte
};
inline constexpr std::uint8_t kCapacityKindCount = 4;
inline constexpr std::uint8_t kNullTextBit = 0x01;
inline constexpr std::uint8_t kNullRevisionBit = 0x02;

enum class IidChoice : std::uint8_t {
    Known,               // by the first byte: kIidFactoryA, kIidFactoryB, kIidUnknown, kIidPlugin
    KnownOneByteChanged, // one of the factory's three with one byte changed
    Raw,                 // the 16 bytes
};
inline constexpr std::uint8_t kIidChoiceCount = 3;
inline constexpr int kIidBytes = 16;
inline constexpr std::uint8_t kNullQuerySlotBit = 0x01;

} // namespace qx::fuzz::factory_script
