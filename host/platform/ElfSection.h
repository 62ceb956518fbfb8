#pragma once
// The bytes of a named section of an ELF file held in memory. Every header, table and range
// is checked against the file before anything is copied, and a section that cannot be read
// is named in the error.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qxhost::platform {

enum class ElfLookup {
    Found,
    NotElf,    // the file is not an ELF file at all
    Missing,   // the file has no section of that name
    Malformed, // the file or the section is broken; error says how
};

struct ElfSectionBytes {
    ElfLookup lookup = ElfLookup::Found;
    std::vector<std::uint8_t> bytes; // when Found
    std::string error;               // otherwise
};

ElfSectionBytes elfSection(std::span<const std::uint8_t> file, const std::string& name);

} // namespace qxhost::platform
