/*
 * Finds a named section in an ELF image held in memory and copies out its bytes, for either class
 * and either byte order. elfSection picks a Layout by class and reads fields through a Reader that
 * checks bounds, then goes from file header to section table to names table to the matching
 * section, each range being checked before it is used. descriptionInFile asks it for the
 * description section and turns a failed lookup into an error that names the path.
 */
#include "platform/ElfSection.h"

#include "platform/Platform.h"

#include <array>
#include <cstring>

namespace qxhost::platform {

namespace {

constexpr std::array<std::uint8_t, 4> kElfMagic = {0x7F, 'E', 'L', 'F'};
constexpr std::size_t kClassAt = 4;
constexpr std::size_t kDataAt = 5;
constexpr std::uint8_t kClass32 = 1;
constexpr std::uint8_t kClass64 = 2;
constexpr std::uint8_t kLittleEndian = 1;
constexpr std::uint8_t kBigEndian = 2;
constexpr std::uint32_t kNoBits = 8;             // SHT_NOBITS
constexpr std::uint64_t kCompressed = 0x800;     // SHF_COMPRESSED
constexpr std::uint16_t kIndexInHeader = 0xFFFF; // SHN_XINDEX: the real one is in section 0
constexpr unsigned kBitsPerByte = 8;
constexpr const char* kDescriptionSection = "GMPXML";

// Where the fields lie in the file header and a section header, by class.
struct Layout {
    // The two tables below fill these members by position, so a change of order here must be made
    // there too. Widths are in bytes; the fields read without one of these widths are 2 bytes in
    // the file header and 4 in a section header in both classes.
    std::size_t headerSize;
    std::size_t sectionTableAt, sectionTableWidth;
    std::size_t entrySizeAt, entryCountAt, namesIndexAt;
    std::size_t sectionHeaderSize;
    std::size_t nameAt, typeAt, flagsAt, flagsWidth, offsetAt, sizeAt, linkAt, fieldWidth;
};

constexpr Layout kLayout32 = {52, 32, 4, 46, 48, 50, 40, 0, 4, 8, 4, 16, 20, 24, 4};
constexpr Layout kLayout64 = {64, 40, 8, 58, 60, 62, 64, 0, 4, 8, 8, 24, 32, 40, 8};

class Reader {
public:
    Reader(std::span<const std::uint8_t> file, bool bigEndian) : file_(file), big_(bigEndian) {}

    // The unsigned number of width bytes at offset; false when it does not lie in the file.
    bool number(std::uint64_t offset, std::size_t width, std::uint64_t& value) const {
        // Compares by subtraction, since offset + width could wrap around for a huge offset. The
        // first test keeps the subtraction from going below zero.
        if (offset > file_.size() || width > file_.size() - offset) {
            return false;
        }
        value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            // Takes the most significant byte first in both orders: little-endian 34 12 is read as
            // 12, then 34, and gives 0x1234, as big-endian 12 34 does. A width above 8 would lose
            // the top bytes.
            const std::size_t byte = big_ ? i : width - 1 - i;
            value = (value << kBitsPerByte) | file_[static_cast<std::size_t>(offset) + byte];
        }
        return true;
    }

    bool fits(std::uint64_t offset, std::uint64_t size) const {
        // An empty range exactly at the end of the file fits.
        return offset <= file_.size() && size <= file_.size() - offset;
    }

    std::span<const std::uint8_t> file() const { return file_; }

private:
    std::span<const std::uint8_t> file_;
    bool big_;
};

struct SectionHeader {
    std::uint64_t name = 0, type = 0, flags = 0, offset = 0, size = 0, link = 0;
};

bool readSectionHeader(const Reader& reader, const Layout& layout, std::uint64_t at,
                       SectionHeader& header) {
    // Stops at the first field outside the file, which leaves the later ones at their earlier
    // values.
    return reader.number(at + layout.nameAt, 4, header.name) &&
           reader.number(at + layout.typeAt, 4, header.type) &&
           reader.number(at + layout.flagsAt, layout.flagsWidth, header.flags) &&
           reader.number(at + layout.offsetAt, layout.fieldWidth, header.offset) &&
           reader.number(at + layout.sizeAt, layout.fieldWidth, header.size) &&
           reader.number(at + layout.linkAt, 4, header.link);
}

ElfSectionBytes malformed(std::string why) {
    return {ElfLookup::Malformed, {}, std::move(why)};
}

std::string rangeText(const SectionHeader& header, std::size_t fileSize) {
    return "offset " + std::to_string(header.offset) + ", size " + std::to_string(header.size) +
           ", in a file of " + std::to_string(fileSize) + " bytes";
}

// What a file is when it is an ELF file of a kind the tool does not load (32-bit, big-endian),
// for a reason that names it; empty otherwise.
std::string foreignKind(std::span<const std::uint8_t> file) {
    if (file.size() <= kDataAt ||
        std::memcmp(file.data(), kElfMagic.data(), kElfMagic.size()) != 0) {
        return {};
    }
    // Only these exact values count: a class byte of 7 in a little-endian file yields no kind, and
    // the caller keeps the error it had.
    const bool narrow = file[kClassAt] == kClass32;
    const bool big = file[kDataAt] == kBigEndian;
    if (!narrow && !big) {
        return {};
    }
    return std::string("a ") + (narrow ? "32-bit " : "") + (big ? "big-endian " : "") + "ELF file";
}

} // namespace

ElfSectionBytes elfSection(std::span<const std::uint8_t> file, const std::string& name) {
    // The size test comes first because the magic, class and byte order are read straight from the
    // span, without the Reader's checks.
    if (file.size() <= kDataAt ||
        std::memcmp(file.data(), kElfMagic.data(), kElfMagic.size()) != 0) {
        return {ElfLookup::NotElf, {}, "not an ELF file"};
    }
    const std::uint8_t elfClass = file[kClassAt];
    const std::uint8_t data = file[kDataAt];
    if ((elfClass != kClass32 && elfClass != kClass64) ||
        (data != kLittleEndian && data != kBigEndian)) {
        return malformed("an ELF file of unknown class or byte order");
    }
    const Layout& layout = elfClass == kClass64 ? kLayout64 : kLayout32;
    const Reader reader(file, data == kBigEndian);
    std::uint64_t tableAt = 0;
    std::uint64_t entrySize = 0;
    std::uint64_t count = 0;
    std::uint64_t namesIndex = 0;
    if (file.size() < layout.headerSize ||
        !reader.number(layout.sectionTableAt, layout.sectionTableWidth, tableAt) ||
        !reader.number(layout.entrySizeAt, 2, entrySize) ||
        !reader.number(layout.entryCountAt, 2, count) ||
        !reader.number(layout.namesIndexAt, 2, namesIndex)) {
        return malformed("the ELF header is cut short");
    }
    if (tableAt == 0) {
        return {ElfLookup::Missing, {}, "the ELF file has no section table"};
    }
    // Longer entries are accepted and stepped over by their stated size. Refusing shorter ones,
    // zero included, keeps the division below valid and each header inside its own entry.
    if (entrySize < layout.sectionHeaderSize) {
        return malformed("the ELF section headers are " + std::to_string(entrySize) +
                         " bytes long, too short");
    }
    // Section 0 is read before the count is known, because it may hold the real count and names
    // index.
    SectionHeader first;
    if (!reader.fits(tableAt, entrySize) || !readSectionHeader(reader, layout, tableAt, first)) {
        return malformed("the ELF section table lies beyond the end of the file");
    }
    // Many sections, or a names section with a large index, are counted in section 0.
    if (count == 0) {
        // If this is 0 as well, the check of the names index below refuses the file, as no index
        // is under 0.
        count = first.size;
    }
    if (namesIndex == kIndexInHeader) {
        namesIndex = first.link;
    }
    // The division comes first so that count * entrySize cannot overflow: a file of 6400 bytes
    // with 64-byte entries allows at most 100 of them.
    if (count > (file.size() / entrySize) || !reader.fits(tableAt, count * entrySize)) {
        return malformed("the ELF section table (" + std::to_string(count) +
                         " entries) lies beyond the end of the file");
    }
    if (namesIndex >= count) {
        return malformed("the ELF section names are in section " + std::to_string(namesIndex) +
                         ", which does not exist");
    }
    SectionHeader names;
    // The result can be ignored, here and in the loop: the whole table fits in the file and the
    // index is under count, so the read stays in range.
    readSectionHeader(reader, layout, tableAt + namesIndex * entrySize, names);
    if (names.type == kNoBits || !reader.fits(names.offset, names.size)) {
        return malformed("the ELF section names lie beyond the end of the file");
    }
    const auto nameTable =
        file.subspan(static_cast<std::size_t>(names.offset), static_cast<std::size_t>(names.size));
    for (std::uint64_t index = 0; index < count; ++index) {
        SectionHeader header;
        readSectionHeader(reader, layout, tableAt + index * entrySize, header);
        // The name must match whole, with its terminator inside the table. For the 6 characters of
        // GMPXML at least 7 bytes must be left, and a longer name such as GMPXML2 fails on the
        // last test. A name offset outside the table only skips that section.
        if (header.name >= nameTable.size() || nameTable.size() - header.name <= name.size() ||
            std::memcmp(nameTable.data() + header.name, name.data(), name.size()) != 0 ||
            nameTable[static_cast<std::size_t>(header.name) + name.size()] != 0) {
            continue;
        }
        const std::string section = "ELF section " + name;
        // The first section of that name decides: if it cannot be read, the search ends with an
        // error and does not try a later one of the same name.
        if (header.type == kNoBits) {
            return malformed(section + " has type NOBITS: it holds no bytes in the file");
        }
        if ((header.flags & kCompressed) != 0) {
            return malformed(section + " is compressed");
        }
        if (!reader.fits(header.offset, header.size)) {
            return malformed(section + " lies beyond the end of the file (" +
                             rangeText(header, file.size()) + ")");
        }
        const auto bytes = file.subspan(static_cast<std::size_t>(header.offset),
                                        static_cast<std::size_t>(header.size));
        // The bytes are copied, so the result does not depend on the file's buffer. An empty
        // section is Found with no bytes.
        return {ElfLookup::Found, {bytes.begin(), bytes.end()}, {}};
    }
    return {ElfLookup::Missing, {}, "no section " + name};
}

std::optional<DescriptionBytes> descriptionInFile(std::span<const std::uint8_t> file,
                                                  const std::string& path, std::string& error) {
    // A 32-bit or big-endian file whose section can be read still yields its description; its kind
    // matters only once the lookup has failed.
    ElfSectionBytes section = elfSection(file, kDescriptionSection);
    switch (section.lookup) {
    case ElfLookup::Found:
        return DescriptionBytes{std::move(section.bytes),
                                std::string("ELF section ") + kDescriptionSection};
    case ElfLookup::NotElf:
        error = path + " is not an ELF file";
        break;
    case ElfLookup::Missing:
        error = section.error + " in " + path;
        break;
    case ElfLookup::Malformed:
        error = path + ": " + section.error;
        break;
    }
    // A file of a kind no module of this tool is: that is what to say first, whatever its
    // section table holds when read as that kind (a byte changed in the header makes it garbage).
    if (const std::string kind = foreignKind(file); !kind.empty()) {
        // Replaces the message set above but keeps the lookup's own reason in parentheses, such as
        // "no section GMPXML".
        error = path + " is " + kind + "; qxhost loads 64-bit little-endian modules, so build " +
                "it as one (" + section.error + ")";
    }
    return std::nullopt;
}

} // namespace qxhost::platform
