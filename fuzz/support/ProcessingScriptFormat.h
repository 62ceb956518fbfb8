#pragma once
// The byte format of a processing host script, shared by the runner that decodes it and the
// writer that makes seed inputs and test scripts. Every field has a fixed width, so a mutated
// byte changes one field and leaves the rest of the script in place.
//
//   script    := creation op*
//   creation  := u8   bits 0-1 Attachment, bit 2: the host refuses its services interface
//   op        := u8 (Op, modulo kOpCount) and its body:
//   Block     := u16 length code (N = kMinBlockLength + code % kBlockLengthCount)
//                u8 bit 0: through IMpPlugin instead of IMpPlugin2
//                u8 answer count (modulo kMaxCountdownAnswers + 1), that many i32 answers
//                u8 event count (modulo kMaxEvents + 1), that many events
//   event     := u8 OffsetKind, i32 | u8 TypeKind, i32 | u8 PinKind, i32 | u8 SizeKind, i32 |
//                u8 bit 0: value bytes behind externalData | 8 value bytes
//   SetBuffer := u8 BufferKind, i32 pin id (for BufferKind::AnyPin)
//   SetHost   := u8 bit 0: through IMpLegacyInitialization, bit 1: a null host
//   Recreate  := creation
//   Identity  := u8 IidKind, 16 bytes of an identifier (for IidKind::Raw), u8 view
//   Paired    := u8 bit 0: through IMpPlugin2, i32 selector, i32 index, i32 value, u8 data

#include <cstdint>

namespace qx::fuzz::script {

enum class Attachment : std::uint8_t {
    InstantiateWithHost,
    InstantiateWithoutHost, // instantiate given a null host
    BareThenSetHost,
    BareNeverAttached,
};
inline constexpr std::uint8_t kAttachmentMask = 0x03;
inline constexpr std::uint8_t kRefusesServicesBit = 0x04;

enum class Op : std::uint8_t { Block, SetBuffer, SetHost, Recreate, Identity, Paired };
inline constexpr std::uint8_t kOpCount = 6;

inline constexpr std::int32_t kMinBlockLength = -8;
inline constexpr std::int32_t kMaxBlockLength = 4096;
inline constexpr std::int32_t kBlockLengthCount = kMaxBlockLength - kMinBlockLength + 1;
inline constexpr std::uint8_t kThroughPluginBit = 0x01;
inline constexpr int kMaxCountdownAnswers = 4;
inline constexpr int kMaxEvents = 16;

enum class OffsetKind : std::uint8_t {
    Raw,          // the i32 as it stands, negative and far beyond the block included
    InsideBlock,  // the i32 modulo N + 1: anywhere in [0, N]
    BeyondBlock,  // N + 1 + the i32's low byte
    SameAsBefore, // the previous event's offset: one more event of its group
};
inline constexpr std::uint8_t kOffsetKindCount = 4;

// Types 0 to 6 of TypeKind name these; 7 takes the i32.
inline constexpr std::int32_t kEventTypes[] = {100, 101, 102, 103, 104, 99, 105};
inline constexpr std::uint8_t kTypeKindCount = 8;

enum class PinKind : std::uint8_t { Mode, Output, MinusOne, Raw };
inline constexpr std::uint8_t kPinKindCount = 4;

enum class SizeKind : std::uint8_t {
    ValueWidth, // 4
    Small,      // the i32 modulo 9: 0 to 8
    Raw,        // any i32, negative and huge included
    Wide,       // the i32's low 16 bits
};
inline constexpr std::uint8_t kSizeKindCount = 4;
inline constexpr std::uint8_t kExternalDataBit = 0x01;
inline constexpr int kValueBytes = 8;

enum class BufferKind : std::uint8_t { Output, NullForOutput, Mode, AnyPin };
inline constexpr std::uint8_t kBufferKindCount = 4;
inline constexpr std::uint8_t kSetHostLegacyBit = 0x01;
inline constexpr std::uint8_t kSetHostNullBit = 0x02;

// Identity: the plugin's four identifiers, then raw bytes.
enum class IidKind : std::uint8_t { Plugin, Plugin2, Unknown, LegacyInitialization, Raw };
inline constexpr std::uint8_t kIidKindCount = 5;
inline constexpr int kIidBytes = 16;
inline constexpr std::uint8_t kPairedThroughPlugin2Bit = 0x01;

} // namespace qx::fuzz::script
