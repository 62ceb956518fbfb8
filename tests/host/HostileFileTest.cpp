// qxhost against hostile module files: broken ELF sections, special files, descriptions in
// other encodings, documents that are not well-formed or nest without end, and text meant to
// fool a terminal. Each gets a clear refusal (or, for text, escapes), never a hang or a crash.

#include "QxhostProcess.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace qxtest {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Row 13 and 3: the one encoding rule and the same well-formedness on every platform, and a
// nesting that used to overflow the stack.
struct DocumentCase {
    const char* fixture; // description_<name>, built from tests/fixtures/descriptions
    int status;
    const char* expected;
};

class QxhostDescriptionDocument : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(QxhostDescriptionDocument, IsReadOrRefusedByTheOneRule) {
    const DocumentCase& c = GetParam();
    const std::string module = fixture(std::string("description_") + c.fixture);
    const Outcome info = runQxhost({"info", "--no-load", module});
    EXPECT_EQ(info.status, c.status) << info.output;
    EXPECT_NE(info.output.find(c.expected), std::string::npos) << info.output;
    if (c.status != 0) {
        // The same refusal wherever the description is read.
        const Outcome run = runQxhost({"run", module});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
        const Outcome validate = runQxhost({"validate", module, "--filter", "description"});
        EXPECT_EQ(validate.status, 1) << validate.output;
        EXPECT_NE(validate.output.find(c.expected), std::string::npos) << validate.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, QxhostDescriptionDocument,
    ::testing::Values(
        DocumentCase{"utf8_bom", 0, "    name      Fixture"},
        DocumentCase{"utf16le_bom", 0, "    name      Fixture"},
        DocumentCase{"utf16be_bom", 0, "    name      Fixture"},
        DocumentCase{"utf16le_no_bom", 1, "UTF-16 without a byte-order mark, which is not read"},
        DocumentCase{"latin1_declared", 1,
                     "declares the encoding \"ISO-8859-1\"; only UTF-8 and UTF-16 with a "
                     "byte-order mark are read"},
        DocumentCase{"utf16_declared_in_utf8", 1,
                     "declares the encoding \"UTF-16\" but its bytes are UTF-8"},
        DocumentCase{"not_utf8", 1, "not well-formed UTF-8 at byte"},
        DocumentCase{"nul_character", 1, "a NUL character at byte"},
        DocumentCase{"raw_escape", 1, "the character U+001B, which XML does not allow"},
        DocumentCase{"two_roots", 1, "a second root element <PluginList>"},
        DocumentCase{"trailing_garbage", 1, "text after its root element"},
        DocumentCase{"doctype", 1, "a document type declaration"},
        // At the edges of the character rules: U+FFFF and U+FFFE are no XML characters,
        // U+10FFFF is; overlong forms, a lone surrogate and a code point past U+10FFFF are no
        // UTF-8.
        DocumentCase{"char_uffff", 1, "the character U+FFFF, which XML does not allow"},
        DocumentCase{"char_ufffe", 1, "the character U+FFFE, which XML does not allow"},
        DocumentCase{"char_10ffff", 0, "    name      Fix\xF4\x8F\xBF\xBFture\n"},
        DocumentCase{"overlong_two_bytes", 1, "not well-formed UTF-8 at byte 89"},
        DocumentCase{"overlong_three_bytes", 1, "not well-formed UTF-8 at byte 89"},
        DocumentCase{"lone_surrogate", 1, "not well-formed UTF-8 at byte 89"},
        DocumentCase{"beyond_10ffff", 1, "not well-formed UTF-8 at byte 89"},
        // In UTF-16, a high surrogate takes only a low one after it: U+DC00 just inside,
        // U+E000 just past the low surrogates.
        DocumentCase{"utf16le_surrogate_pair", 0, "    name      Fix\xF0\x90\x80\x80ture\n"},
        DocumentCase{"utf16le_high_surrogate_alone", 1, "not well-formed UTF-16 at byte 182"},
        // Nesting of exactly the limit, and one more; an id that is there but empty.
        DocumentCase{"nesting_64", 0, "    name      Fixture"},
        DocumentCase{"nesting_65", 1, "elements are nested more than 64 levels deep"},
        DocumentCase{"empty_id", 1, "a Plugin element has no id"},
        // Row 8 of the second round: each parser had its own reading of these.
        DocumentCase{"repeated_attribute", 1, "element <Plugin> repeats the attribute name"},
        DocumentCase{"repeated_attribute_adjacent", 1,
                     "element <Plugin> repeats the attribute name"},
        DocumentCase{"attribute_line_break", 0, "    name      F i x ture\n"},
        DocumentCase{"deep_nesting", 1, "elements are nested more than 64 levels deep"}),
    [](const auto& param) { return std::string(param.param.fixture); });

// Row 14: a category that held a line break could forge a plugin line of the tool's own.
TEST(QxhostModuleText, IsPrintedWithControlCharactersEscaped) {
    const Outcome info =
        runQxhost({"info", "--no-load", fixture("description_control_characters")});
    ASSERT_EQ(info.status, 0) << info.output;
    // The line break, a character reference in an attribute, reads as a space.
    EXPECT_NE(info.output.find("    category  Test plugin \"fake\"\n"), std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("    name      Fix\\x9B[2Jture\\u202E\n"), std::string::npos)
        << info.output;
    EXPECT_TRUE(linesStartingWith(info.output, "plugin \"fake\"").empty()) << info.output;
    for (const char c : info.output) {
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= ' ') << int(c);
    }
    EXPECT_EQ(info.output.find("\xC2\x9B"), std::string::npos) << info.output;
}

// The second round's row 9: challenge printed the module's path as it stood, and wrote it to
// its JSON unescaped, where validate escapes it.
TEST(QxhostModuleText, ChallengeEscapesThePathInItsHeaderAndItsReport) {
    const std::string module = workFile("esc\x1b[2Jape.qxd");
    std::filesystem::copy_file(fixture("good_effect"), module,
                               std::filesystem::copy_options::overwrite_existing);
    const std::string report = workFile("escape-report.json");
    const Outcome challenge =
        runQxhost({"challenge", module, "--stimulus", "zero", "--json", report});
    EXPECT_EQ(challenge.status, 0) << challenge.output;
    EXPECT_EQ(challenge.output.find('\x1b'), std::string::npos) << challenge.output;
    EXPECT_NE(challenge.output.find("esc\\x1B[2Jape.qxd"), std::string::npos) << challenge.output;
    const std::string json = readFile(report);
    EXPECT_NE(json.find("\"target\": \"" + workFile("esc\\\\x1B[2Jape.qxd") + "\""),
              std::string::npos)
        << json;
}

// Row 12: a broken GMPXML section used to read as an empty document.
struct SectionCase {
    const char* name;
    std::function<void(Elf64_Ehdr&, Elf64_Shdr&, std::string&)> forge;
    const char* expected;
};

Elf64_Shdr* descriptionSection(std::string& file) {
    auto* header = reinterpret_cast<Elf64_Ehdr*>(file.data());
    auto* sections = reinterpret_cast<Elf64_Shdr*>(file.data() + header->e_shoff);
    const char* names = file.data() + sections[header->e_shstrndx].sh_offset;
    for (int i = 0; i < header->e_shnum; ++i) {
        if (std::strcmp(names + sections[i].sh_name, "GMPXML") == 0) {
            return &sections[i];
        }
    }
    return nullptr;
}

TEST(QxhostElfSection, BrokenBoundsOrTypeAreNamedBeforeAnyCopy) {
    const SectionCase cases[] = {
        {"size_beyond_file", [](Elf64_Ehdr&, Elf64_Shdr& s, std::string&) { s.sh_size = ~0ULL; },
         "ELF section GMPXML lies beyond the end of the file"},
        {"offset_beyond_file",
         [](Elf64_Ehdr&, Elf64_Shdr& s, std::string& f) { s.sh_offset = f.size() + 16; },
         "ELF section GMPXML lies beyond the end of the file"},
        {"offset_wraps", [](Elf64_Ehdr&, Elf64_Shdr& s, std::string&) { s.sh_offset = ~0ULL - 4; },
         "ELF section GMPXML lies beyond the end of the file"},
        {"nobits", [](Elf64_Ehdr&, Elf64_Shdr& s, std::string&) { s.sh_type = SHT_NOBITS; },
         "ELF section GMPXML has type NOBITS"},
        {"compressed",
         [](Elf64_Ehdr&, Elf64_Shdr& s, std::string&) { s.sh_flags |= SHF_COMPRESSED; },
         "ELF section GMPXML is compressed"},
        {"table_beyond_file",
         [](Elf64_Ehdr& h, Elf64_Shdr&, std::string& f) { h.e_shoff = f.size() - 8; },
         "the ELF section table lies beyond the end of the file"},
        {"names_missing", [](Elf64_Ehdr& h, Elf64_Shdr&, std::string&) { h.e_shstrndx = 999; },
         "the ELF section names are in section 999, which does not exist"},
        {"cut_short", [](Elf64_Ehdr&, Elf64_Shdr&, std::string& f) { f.resize(40); },
         "the ELF header is cut short"},
        // A file of a kind the tool does not load says so first, not what its table holds when
        // read as that kind.
        {"class_32",
         [](Elf64_Ehdr& h, Elf64_Shdr&, std::string&) { h.e_ident[EI_CLASS] = ELFCLASS32; },
         ".qxd is a 32-bit ELF file; qxhost loads 64-bit little-endian modules, so build it as "
         "one ("},
        {"big_endian",
         [](Elf64_Ehdr& h, Elf64_Shdr&, std::string&) { h.e_ident[EI_DATA] = ELFDATA2MSB; },
         ".qxd is a big-endian ELF file; qxhost loads 64-bit little-endian modules, so build it "
         "as one ("},
        {"class_32_big_endian",
         [](Elf64_Ehdr& h, Elf64_Shdr&, std::string&) {
             h.e_ident[EI_CLASS] = ELFCLASS32;
             h.e_ident[EI_DATA] = ELFDATA2MSB;
         },
         ".qxd is a 32-bit big-endian ELF file; qxhost loads 64-bit little-endian modules"},
    };
    const std::string good = readFile(fixture("good"));
    ASSERT_GT(good.size(), sizeof(Elf64_Ehdr));
    for (const SectionCase& c : cases) {
        std::string forged = good;
        Elf64_Shdr* section = descriptionSection(forged);
        ASSERT_NE(section, nullptr);
        Elf64_Shdr changed = *section;
        Elf64_Ehdr header{};
        std::memcpy(&header, forged.data(), sizeof header);
        c.forge(header, changed, forged);
        if (forged.size() >= sizeof header) {
            *descriptionSection(forged) = changed;
            std::memcpy(forged.data(), &header, sizeof header);
        }
        const std::string path = workFile(std::string("forged_") + c.name + ".qxd");
        writeFile(path, forged);
        const Outcome info = runQxhost({"info", path});
        EXPECT_EQ(info.status, 1) << c.name << "\n" << info.output;
        EXPECT_NE(info.output.find(c.expected), std::string::npos) << c.name << "\n" << info.output;
    }
}

// The second round's finding 11: a module for another machine was "No such file or directory".
TEST(QxhostElfHeader, AModuleForAnotherMachineSaysWhichMachine) {
    const std::pair<std::uint16_t, const char*> cases[] = {
        {EM_AARCH64, "cannot load PATH: it is built for AArch64, not for x86-64"},
        {EM_386, "cannot load PATH: it is built for x86 (32-bit), not for x86-64"},
        {EM_RISCV, "cannot load PATH: it is built for RISC-V, not for x86-64"},
    };
    for (const auto& [machine, expected] : cases) {
        std::string forged = readFile(fixture("good"));
        auto* header = reinterpret_cast<Elf64_Ehdr*>(forged.data());
        header->e_machine = machine;
        const std::string path = workFile("machine_" + std::to_string(machine) + ".qxd");
        writeFile(path, forged);
        std::string message = expected;
        message.replace(message.find("PATH"), 4, path);
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"info", path}, {"run", path}}) {
            const Outcome outcome = runQxhost(command);
            EXPECT_EQ(outcome.status, 1) << outcome.output;
            EXPECT_NE(outcome.output.find(message), std::string::npos) << outcome.output;
        }
    }
}

// A section name table whose last name runs to its end without a terminator: the name is not
// "GMPXML", however its bytes begin, and nothing past the table is read; with the terminator
// inside the table the section is found.
TEST(QxhostElfSection, ANameWithoutItsTerminatorInTheTableIsNoName) {
    const std::string good = readFile(fixture("good"));
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(good.data());
    const auto sectionAt = [&](std::size_t index) {
        return header->e_shoff + index * header->e_shentsize;
    };
    Elf64_Shdr names{};
    std::memcpy(&names, good.data() + sectionAt(header->e_shstrndx), sizeof names);
    std::uint32_t nameAt = 0;
    for (std::size_t i = 0; i < header->e_shnum; ++i) {
        Elf64_Shdr section{};
        std::memcpy(&section, good.data() + sectionAt(i), sizeof section);
        if (std::strcmp(good.data() + names.sh_offset + section.sh_name, "GMPXML") == 0) {
            nameAt = section.sh_name;
        }
    }
    ASSERT_NE(nameAt, 0U);
    const std::pair<std::uint64_t, const char*> cases[] = {
        {nameAt + 6, "no section GMPXML in "}, // the terminator just outside
        {nameAt + 7, "    name      Fixture"}, // just inside
    };
    for (const auto& [size, expected] : cases) {
        std::string forged = good;
        Elf64_Shdr changed = names;
        changed.sh_size = size;
        std::memcpy(forged.data() + sectionAt(header->e_shstrndx), &changed, sizeof changed);
        const std::string path = workFile("names_" + std::to_string(size) + ".qxd");
        writeFile(path, forged);
        const Outcome info = runQxhost({"info", "--no-load", path});
        EXPECT_NE(info.output.find(expected), std::string::npos) << size << "\n" << info.output;
    }
}

// Row 11: a FIFO given as the module used to block info and run for ever in open.
TEST(QxhostSpecialFile, IsRefusedBeforeItIsOpenedForReading) {
    const std::string fifo = workFile("module.fifo");
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, const char*> cases[] = {
        {fifo, "is a FIFO, not a module file"},
        {QX_WORK_DIR, "is a directory, not a module file"},
        {"/dev/zero", "is a device, not a module file"},
    };
    for (const auto& [path, expected] : cases) {
        const std::vector<std::vector<std::string>> commands = {
            {"info", path},
            {"run", path},
            {"render", path, "--seconds", "1", "-o", workFile("x.wav")}};
        for (const auto& command : commands) {
            const auto start = std::chrono::steady_clock::now();
            const Outcome outcome = runQxhost(command);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
            EXPECT_EQ(outcome.status, 1) << command[0] << " " << path << "\n" << outcome.output;
            EXPECT_NE(outcome.output.find(expected), std::string::npos)
                << command[0] << " " << path << "\n"
                << outcome.output;
        }
    }
    std::remove(fifo.c_str());
}

// The second round's finding 11: a number too large for its type read as no number at all, and
// a position past what any count holds as one "of at least 0".
TEST(QxhostCommandLine, ANumberBeyondItsTypeIsCalledOutOfRange) {
    const std::pair<const char*, const char*> cases[] = {
        {"Gain=1e39", "\"1e39\" is out of the range of float pin \"Gain\": a 32-bit float holds"},
        {"Gain=-1e-50", "\"-1e-50\" is out of the range of float pin \"Gain\""},
        {"Steps=2147483648", "\"2147483648\" is out of the range of pin \"Steps\", which holds "
                             "a 32-bit whole number, from -2147483648 to 2147483647"},
        {"Steps=3@99999999999999999999",
         "the position after \"@\" is beyond any run; give a sample number within the run"},
    };
    for (const auto& [assignment, expected] : cases) {
        const Outcome run = runQxhost({"run", fixture("shape_delay"), "--set", assignment});
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
    }
    // Just inside: the largest whole number, a subnormal float.
    for (const char* inside : {"Steps=2147483647", "Gain=1e-40"}) {
        const Outcome run = runQxhost({"run", fixture("shape_delay"), "--set", inside});
        EXPECT_EQ(run.status, 0) << inside << "\n" << run.output;
    }
}

// A --set or --input found wrong only once the module's constructors had run (and, with a
// module that hangs there, never); an --input naming a FIFO blocked run for ever.
TEST(QxhostCommandLine, IsCheckedWholeBeforeAnyModuleCodeRuns) {
    const std::string fifo = workFile("input.fifo");
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string mark = workFile("checked_before_load.mark");
    const std::string garbage = workFile("not-a-wav.wav");
    writeFile(garbage, "this is no sound");
    struct Case {
        std::vector<std::string> options;
        int status;
        std::string reason;
    };
    const Case cases[] = {
        {{"--set", "Nothing=1"}, 2, "has no pin \"Nothing\""},
        {{"--set", "Mode=x"}, 2, "\"x\" is no value of pin \"Mode\""},
        {{"--set", "Mode=1@4096"}, 2, "is past the end of the run"},
        {{"--input", "sine:0"}, 2, "--input sine:FREQ wants a frequency"},
        {{"--input", fifo}, 1, "--input: " + fifo + " is a FIFO, not a WAV file"},
        {{"--input", "/dev/zero"}, 1, "--input: /dev/zero is a device, not a WAV file"},
        {{"--input", workFile("no-such.wav")}, 1, "No such file or directory"},
        // The library's own "Format not recognised." said nothing of what was wrong.
        {{"--input", garbage}, 1, "cannot read " + garbage + ": it is no WAV file"},
        {{"--input", "noise", "--set", "Nothing=1"}, 2, "has no pin \"Nothing\""},
    };
    ::setenv("QX_FIXTURE_MARK_FILE", mark.c_str(), 1);
    for (const Case& c : cases) {
        const std::vector<std::vector<std::string>> commands = {
            {"run", fixture("write_on_load_effect"), "--blocks", "4", "--block", "64"},
            {"render", fixture("write_on_load_effect"), "--seconds", "0.05", "--rate", "8000", "-o",
             workFile("checked_before_load.wav")},
        };
        for (std::vector<std::string> command : commands) {
            command.insert(command.end(), c.options.begin(), c.options.end());
            std::remove(mark.c_str());
            const auto start = std::chrono::steady_clock::now();
            const Outcome outcome = runQxhost(command);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
            EXPECT_EQ(outcome.status, c.status) << command[0] << " " << c.options[1] << "\n"
                                                << outcome.output;
            EXPECT_NE(outcome.output.find(c.reason), std::string::npos)
                << command[0] << " " << c.options[1] << "\n"
                << outcome.output;
            EXPECT_FALSE(std::ifstream(mark).good())
                << command[0] << " " << c.options[1] << ": the module was loaded first";
        }
    }
    ::unsetenv("QX_FIXTURE_MARK_FILE");
    std::remove(fifo.c_str());
}

} // namespace
} // namespace qxtest
