#pragma once
// Writes processing host scripts in the runner's format: the seed inputs of the harness and
// the scripts of the tests that show each rule firing.

#include "ProcessingScriptFormat.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace qx::fuzz {

struct ScriptEvent {
    std::int32_t sampleOffset = 0;
    std::int32_t eventType = 0;
    std::int32_t pinId = 0;
    std::int32_t size = 0;
    std::int64_t value = 0; // its eight bytes, little-endian
    bool external = false;
};

class ProcessingScriptWriter {
public:
    explicit ProcessingScriptWriter(script::Attachment attachment, bool refusesServices = false);

    ProcessingScriptWriter& block(std::int32_t length, std::initializer_list<ScriptEvent> events,
                                  std::initializer_list<std::int32_t> countdownAnswers = {},
                                  bool throughPlugin = false);
    ProcessingScriptWriter& setBuffer(script::BufferKind kind, std::int32_t pinId = 0);
    ProcessingScriptWriter& setHost(bool throughLegacy, bool nullHost);
    ProcessingScriptWriter& recreate(script::Attachment attachment, bool refusesServices = false);
    ProcessingScriptWriter& identity(script::IidKind kind, std::uint8_t view);
    ProcessingScriptWriter& paired(bool throughPlugin2, std::int32_t selector);

    const std::vector<std::uint8_t>& bytes() const noexcept { return out; }

private:
    void creation(script::Attachment attachment, bool refusesServices);
    void op(script::Op op);
    void u8(std::uint8_t value);
    void i32(std::int32_t value);

    std::vector<std::uint8_t> out;
};

// Event helpers for scripts.
ScriptEvent startEvent(std::int32_t offset);
ScriptEvent modeEvent(std::int32_t offset, std::int32_t mode, bool external = false);

} // namespace qx::fuzz
