/*
 * Builds scripts byte by byte in the layout that ProcessingScript.cpp decodes. The constructor
 * writes the leading creation byte; each chained method then appends an operation code and its
 * whole body, including fields the runner will ignore. Values go out low byte first. A change in
 * the order or width of a field has to be made in the runner as well.
 */
#include "ProcessingScriptWriter.h"

#include "qx/MpEventRecord.h"

#include <iterator>

namespace qx::fuzz {

using namespace script;

namespace {

constexpr std::uint8_t kRawTypeKind = kTypeKindCount - 1;
constexpr int kBitsPerByte = 8;

// Gives the index of a listed type, such as 3 for 103, or kind 7 for others, which makes the
// runner take the i32 that block() writes next.
std::uint8_t typeKindFor(std::int32_t type) {
    for (std::size_t i = 0; i < std::size(kEventTypes); ++i) {
        if (kEventTypes[i] == type) {
            return static_cast<std::uint8_t>(i);
        }
    }
    return kRawTypeKind;
}

} // namespace

ScriptEvent startEvent(std::int32_t offset) {
    return ScriptEvent{offset, EventStart, 0, 0, 0, false};
}

// The mode is widened to 64 bits with its sign, but the size of 4 claims only its low four bytes.
ScriptEvent modeEvent(std::int32_t offset, std::int32_t mode, bool external) {
    return ScriptEvent{offset, EventPinValue, 0, static_cast<std::int32_t>(sizeof mode),
                       mode,   external};
}

ProcessingScriptWriter::ProcessingScriptWriter(Attachment attachment, bool refusesServices) {
    creation(attachment, refusesServices);
}

void ProcessingScriptWriter::creation(Attachment attachment, bool refusesServices) {
    u8(static_cast<std::uint8_t>(static_cast<std::uint8_t>(attachment) |
                                 (refusesServices ? kRefusesServicesBit : 0)));
}

void ProcessingScriptWriter::op(Op op) {
    u8(static_cast<std::uint8_t>(op));
}

void ProcessingScriptWriter::u8(std::uint8_t value) {
    out.push_back(value);
}

// Shifts an unsigned copy, so negative values are written as their two's complement bytes.
void ProcessingScriptWriter::i32(std::int32_t value) {
    auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < sizeof bits; ++i) {
        out.push_back(static_cast<std::uint8_t>(bits));
        bits >>= kBitsPerByte;
    }
}

ProcessingScriptWriter&
ProcessingScriptWriter::block(std::int32_t length, std::initializer_list<ScriptEvent> events,
                              std::initializer_list<std::int32_t> countdownAnswers,
                              bool throughPlugin) {
    op(Op::Block);
    // The length must lie between -8 and 4096. A length of 4096 gives code 4104 (0x1008), written
    // as 8 and then 16.
    const auto code = static_cast<std::uint16_t>(length - kMinBlockLength);
    u8(static_cast<std::uint8_t>(code));
    u8(static_cast<std::uint8_t>(code >> kBitsPerByte));
    u8(throughPlugin ? kThroughPluginBit : 0);
    // At most 4 answers and 16 events fit. The runner reduces both counts by modulo, so 17 events
    // would be read as none and their bytes taken for operations.
    u8(static_cast<std::uint8_t>(countdownAnswers.size()));
    for (const std::int32_t answer : countdownAnswers) {
        i32(answer);
    }
    u8(static_cast<std::uint8_t>(events.size()));
    for (const ScriptEvent& event : events) {
        // Offset, pin and size use their Raw kinds, so the runner gets exactly the numbers given
        // here.
        u8(static_cast<std::uint8_t>(OffsetKind::Raw));
        i32(event.sampleOffset);
        u8(typeKindFor(event.eventType));
        i32(event.eventType);
        u8(static_cast<std::uint8_t>(PinKind::Raw));
        i32(event.pinId);
        u8(static_cast<std::uint8_t>(SizeKind::Raw));
        i32(event.size);
        u8(event.external ? kExternalDataBit : 0);
        auto value = static_cast<std::uint64_t>(event.value);
        for (int i = 0; i < kValueBytes; ++i) {
            u8(static_cast<std::uint8_t>(value));
            value >>= kBitsPerByte;
        }
    }
    return *this;
}

ProcessingScriptWriter& ProcessingScriptWriter::setBuffer(BufferKind kind, std::int32_t pinId) {
    op(Op::SetBuffer);
    u8(static_cast<std::uint8_t>(kind));
    i32(pinId);
    return *this;
}

ProcessingScriptWriter& ProcessingScriptWriter::setHost(bool throughLegacy, bool nullHost) {
    op(Op::SetHost);
    u8(static_cast<std::uint8_t>((throughLegacy ? kSetHostLegacyBit : 0) |
                                 (nullHost ? kSetHostNullBit : 0)));
    return *this;
}

ProcessingScriptWriter& ProcessingScriptWriter::recreate(Attachment attachment,
                                                         bool refusesServices) {
    op(Op::Recreate);
    creation(attachment, refusesServices);
    return *this;
}

ProcessingScriptWriter& ProcessingScriptWriter::identity(IidKind kind, std::uint8_t view) {
    op(Op::Identity);
    u8(static_cast<std::uint8_t>(kind));
    for (int i = 0; i < kIidBytes; ++i) {
        // Bytes 0 to 15 serve as a fixed identifier, which only IidKind::Raw uses.
        u8(static_cast<std::uint8_t>(i));
    }
    u8(view);
    return *this;
}

ProcessingScriptWriter& ProcessingScriptWriter::paired(bool throughPlugin2, std::int32_t selector) {
    op(Op::Paired);
    u8(throughPlugin2 ? kPairedThroughPlugin2Bit : 0);
    i32(selector);
    // Index and value are zero, and the zero data byte makes the runner pass a null data pointer.
    i32(0);
    i32(0);
    u8(0);
    return *this;
}

} // namespace qx::fuzz
