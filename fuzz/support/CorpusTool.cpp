// Writes the seed corpus of both harnesses, and replays inputs (seeds, findings kept as
// regressions) through the same scripts the harnesses run, outside the fuzzer.
//
//   qx_fuzz_corpus write <corpus dir>       seeds into <dir>/processing, <dir>/factory, <dir>/fill
//   qx_fuzz_corpus replay <harness> <path>...  processing, factory or fill: every file given,
//                                              or every file of a directory given

#include "FactoryScriptWriter.h"
#include "NanfallTargets.h"
#include "ProcessingScriptWriter.h"
#include "qx/MpEventRecord.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace qx;
using namespace qx::fuzz;
using factory_script::IdentifierKind;
using script::Attachment;
using script::BufferKind;
namespace fs = std::filesystem;

// Exit code for a wrong command line, kept apart from the 1 that stands for a failed write,
// nothing to replay or a broken rule.
constexpr int kUsage = 2;
constexpr std::int32_t kBlock = 64;
// More than 1500 times kBlock, against the short countdowns of 5, 10 or 20 that other seeds use.
constexpr std::int32_t kLongCountdown = 100000;
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

using Seeds = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// The common start of most processing seeds: an instance with a host and an output buffer. It is
// returned by value, so each seed chains its blocks onto a script of its own.
ProcessingScriptWriter attachedWithBuffer() {
    ProcessingScriptWriter script(Attachment::InstantiateWithHost);
    script.setBuffer(BufferKind::Output);
    return script;
}

// Sets every field of an event by hand, for the seeds that need types, pins and sizes startEvent
// and modeEvent take no argument for.
ScriptEvent event(std::int32_t offset, std::int32_t type, std::int32_t pin, std::int32_t size,
                  std::int64_t value, bool external = false) {
    return ScriptEvent{offset, type, pin, size, value, external};
}

// Each name becomes a file name in writeSeeds, so it must be unique within its list: a second seed
// of the same name would overwrite the first.
Seeds processingSeeds() {
    Seeds seeds;
    // Takes the bytes out at once, so the script built by a chained call need not outlive the
    // statement.
    const auto add = [&seeds](std::string name, const ProcessingScriptWriter& script) {
        seeds.emplace_back(std::move(name), script.bytes());
    };
    // -1 and 4 lie just outside 0 to 3, the range the other seeds draw their modes from.
    for (const std::int32_t mode : {0, 1, 2, 3, -1, 4}) {
        add("first-block-mode-" + std::to_string(mode),
            attachedWithBuffer()
                .block(kBlock, {startEvent(0), modeEvent(0, mode)}, {kLongCountdown})
                .block(kBlock, {}));
    }
    // The two events share offset 0 in the opposite order to the seeds above. The countdown of 20
    // is shorter than the block of 64, and an empty block follows.
    add("countdown-runs-out", attachedWithBuffer()
                                  .block(kBlock, {modeEvent(0, 1), startEvent(0)}, {20})
                                  .block(kBlock, {}));
    // Four mode changes in one block go with four answers: both ends of the int32 range, zero and
    // -1.
    add("countdown-answers-extreme",
        attachedWithBuffer()
            .block(kBlock, {modeEvent(0, 2), modeEvent(10, 1), modeEvent(20, 0), modeEvent(30, 3)},
                   {kInt32Max, kInt32Min, 0, -1})
            .block(kBlock, {}));
    // The change at 17 leaves 47 samples of the second block, so a countdown of 64 reaches 17
    // samples beyond its end.
    add("mode-change-mid-block", attachedWithBuffer()
                                     .block(kBlock, {modeEvent(0, 0)}, {kLongCountdown})
                                     .block(kBlock, {modeEvent(17, 2)}, {kBlock}));
    // Offsets 70 and the int32 maximum both lie past a block of 64; the next seed uses 64 itself,
    // the first offset after the last sample.
    add("events-beyond-block",
        attachedWithBuffer().block(kBlock, {modeEvent(kBlock + 6, 1), modeEvent(kInt32Max, 2)},
                                   {kLongCountdown}));
    add("event-at-block-end",
        attachedWithBuffer().block(kBlock, {modeEvent(kBlock, 1)}, {kLongCountdown}));
    // The offsets fall from 20 to 5 to -7, so the events are unsorted and the last one lies before
    // the block.
    add("events-out-of-order",
        attachedWithBuffer().block(kBlock, {modeEvent(20, 1), modeEvent(5, 2), modeEvent(-7, 0)},
                                   {kLongCountdown}));
    // An ordinary block comes last, so that whatever state the odd lengths left behind is run as
    // well.
    add("negative-block-lengths",
        attachedWithBuffer()
            .block(-1, {startEvent(0), modeEvent(0, 1)}, {kLongCountdown})
            .block(script::kMinBlockLength, {modeEvent(-3, 2)}, {kLongCountdown})
            .block(kBlock, {}));
    add("zero-length-block",
        attachedWithBuffer().block(0, {startEvent(0), modeEvent(0, 1)}, {5}).block(0, {}));
    // The offset 4095 is written out, not derived from kMaxBlockLength, so a change of that
    // constant does not move it.
    add("longest-block",
        attachedWithBuffer().block(script::kMaxBlockLength, {modeEvent(0, 1), modeEvent(4095, 2)},
                                   {kLongCountdown}));
    // Covers two ways to have no output: the first block runs before any setBuffer, the second
    // after a null buffer was set.
    add("no-buffer", ProcessingScriptWriter(Attachment::InstantiateWithHost)
                         .block(kBlock, {startEvent(0), modeEvent(0, 1)}, {kLongCountdown})
                         .setBuffer(BufferKind::NullForOutput)
                         .block(kBlock, {modeEvent(3, 2)}, {kLongCountdown}));
    // One script, two instances: the first is instantiated without a host, the second is never
    // attached. The buffer is set again after recreate.
    add("no-host", ProcessingScriptWriter(Attachment::InstantiateWithoutHost)
                       .setBuffer(BufferKind::Output)
                       .block(kBlock, {startEvent(0), modeEvent(0, 1)}, {kLongCountdown})
                       .recreate(Attachment::BareNeverAttached)
                       .setBuffer(BufferKind::Output)
                       .block(kBlock, {modeEvent(0, 2)}));
    add("host-refuses-services",
        ProcessingScriptWriter(Attachment::InstantiateWithHost, /*refusesServices=*/true)
            .setBuffer(BufferKind::Output)
            .block(kBlock, {startEvent(0), modeEvent(0, 1)}, {kLongCountdown}));
    add("bare-then-attached", ProcessingScriptWriter(Attachment::BareThenSetHost)
                                  .setBuffer(BufferKind::Output)
                                  .setHost(/*throughLegacy=*/true, /*nullHost=*/false)
                                  .block(kBlock, {modeEvent(0, 0)}, {kLongCountdown}, true));
    // No size here is the 4 bytes of an int32 mode. The first seven events vary the size alone,
    // the last five do so with the external flag set. Each has its own offset, so no two fall on
    // the same sample.
    add("odd-value-sizes",
        attachedWithBuffer().block(
            kBlock,
            {event(0, EventPinValue, 0, 0, 1), event(1, EventPinValue, 0, 1, 2),
             event(2, EventPinValue, 0, 3, 0x010101), event(3, EventPinValue, 0, 8, 1),
             event(4, EventPinValue, 0, -1, 2), event(5, EventPinValue, 0, kInt32Max, 1),
             event(6, EventPinValue, 0, kInt32Min, 2), event(7, EventPinValue, 0, 1, 2, true),
             event(8, EventPinValue, 0, 0, 2, true), event(9, EventPinValue, 0, -5, 2, true),
             event(10, EventPinValue, 0, 65536, 1, true),
             event(11, EventPinValue, 0, kInt32Max, 2, true)},
            {kLongCountdown}));
    // The size stays 4 throughout, so only the type or the pin is unusual, or both at once in the
    // event at offset 6.
    add("event-types-and-pins",
        attachedWithBuffer().block(
            kBlock,
            {event(0, 99, 0, 4, 1), event(0, 101, 0, 4, 2), event(1, 102, 1, 4, 2),
             event(2, 103, 0, 4, 2), event(3, 105, 0, 4, 2), event(4, EventPinValue, 7, 4, 2),
             event(5, EventPinValue, -1, 4, 2), event(6, kInt32Min, kInt32Max, 4, 2),
             event(7, EventPinValue, 1, 4, 2)},
            {kLongCountdown}));
    // The start event comes one block after the mode. In the last block the change at 30 with a
    // countdown of 10 ends at 40, well inside the 64 samples.
    add("streaming-after-mode", attachedWithBuffer()
                                    .block(kBlock, {modeEvent(0, 2)}, {kLongCountdown})
                                    .block(kBlock, {startEvent(8)}, {kLongCountdown})
                                    .block(kBlock, {})
                                    .block(kBlock, {modeEvent(30, 1)}, {10}));
    // The block comes last, so it runs on whatever the identity, pairing and buffer calls left,
    // and right after a null host was handed over.
    add("identity-and-paired", attachedWithBuffer()
                                   .identity(script::IidKind::Plugin, 0)
                                   .identity(script::IidKind::Unknown, 1)
                                   .identity(script::IidKind::LegacyInitialization, 2)
                                   .identity(script::IidKind::Raw, 0)
                                   .paired(true, 1)
                                   .paired(false, 2)
                                   .setBuffer(BufferKind::Mode)
                                   .setBuffer(BufferKind::AnyPin, 99)
                                   .setHost(false, true)
                                   .block(kBlock, {modeEvent(0, 1)}, {kLongCountdown}));
    return seeds;
}

// Follows the pattern of processingSeeds, with names that must be unique among the factory seeds.
Seeds factorySeeds() {
    Seeds seeds;
    const std::u16string_view noUnits;
    const auto add = [&seeds](std::string name, const FactoryScriptWriter& script) {
        seeds.emplace_back(std::move(name), script.bytes());
    };
    add("create-registered", FactoryScriptWriter()
                                 .create(false, IdentifierKind::Registered, noUnits, 0)
                                 .create(true, IdentifierKind::Registered, noUnits, 0)
                                 .create(false, IdentifierKind::Registered, noUnits, 0, true));
    // Besides the registered identifier with a 1 where create-registered passes 0, these range
    // from one changed unit and an added space to unrelated text, raw code units up to 0xFFFF and
    // no units at all.
    add("create-unknown",
        FactoryScriptWriter()
            .create(false, IdentifierKind::Registered, noUnits, 1)
            .create(true, IdentifierKind::OneUnitChanged, u"x", 0, false, false, 3)
            .create(false, IdentifierKind::Extended, u" ", 0)
            .create(true, IdentifierKind::Random, u"qx nanfall", 0)
            .create(false, IdentifierKind::Random, u"\xD800\xDFFF\xFFFF", -1)
            .create(true, IdentifierKind::Random, noUnits, 0));
    // Each refusal is tried with the first argument both false and true, as a pair.
    add("create-refused", FactoryScriptWriter()
                              .create(false, IdentifierKind::Null, noUnits, 0)
                              .create(true, IdentifierKind::Null, noUnits, 0)
                              .create(false, IdentifierKind::Registered, noUnits, 0, false, true)
                              .create(true, IdentifierKind::Registered, noUnits, 0, false, true));
    // 28 is tried with its neighbours 29 and 27, then come 1, 0, -1 and both ends of the int32
    // range.
    add("build-info-capacities", FactoryScriptWriter()
                                     .buildInfo(28)
                                     .buildInfo(29)
                                     .buildInfo(27)
                                     .buildInfo(1)
                                     .buildInfo(0)
                                     .buildInfo(-1)
                                     .buildInfo(kInt32Max)
                                     .buildInfo(kInt32Min));
    add("build-info-null-buffers", FactoryScriptWriter()
                                       .buildInfo(28, true)
                                       .buildInfo(28, false, true)
                                       .buildInfo(5, true, true));
    add("queries", FactoryScriptWriter()
                       .query(0)
                       .query(1)
                       .query(2)
                       .query(3)
                       .query(0, true)
                       .query(2, false, true)
                       .entry());
    return seeds;
}

// Writes the script bytes directly, eight per run: flags, skew, two of count and four of pattern.
// Fifteen counts at two placements make 240 bytes per loop, split into a seed of 128 and one of
// 112.
Seeds fillSeeds() {
    // Runs of every length class the loops tell apart, at both ends of the buffer, with the
    // skews that move the aligned part, through both loops.
    constexpr std::uint8_t kAtEnd = 0x01;
    // A separate bit from kAtEnd, so the two can be combined with | in the flags byte.
    constexpr std::uint8_t kWide = 0x02;
    constexpr std::uint32_t kPattern = 0xFF800000u;
    Seeds seeds;
    for (const std::uint8_t loop : {std::uint8_t{0}, kWide}) {
        std::vector<std::uint8_t> bytes;
        for (const std::int32_t count : {-1, 0, 1, 3, 4, 7, 8, 9, 16, 17, 33, 64, 65, 100, 4080}) {
            for (const std::uint8_t placement : {std::uint8_t{0}, kAtEnd}) {
                // Adding 8 lets a negative count fit the unsigned field: -1 is stored as 7, and
                // 4080 as 4088, bytes F8 then 0F.
                const auto code = static_cast<std::uint16_t>(count + 8);
                // The low four bits of the count serve as the skew, so it varies without a third
                // loop: 17 gives 1, 100 gives 4, 4080 gives 0 and -1 gives 15.
                const std::uint8_t skew = static_cast<std::uint8_t>(count & 0x0F);
                // The order of this list is the record layout, with the low byte first as
                // ByteReader reads it.
                for (const std::uint8_t byte :
                     {static_cast<std::uint8_t>(placement | loop), skew,
                      static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8U),
                      static_cast<std::uint8_t>(kPattern),
                      static_cast<std::uint8_t>(kPattern >> 8U),
                      static_cast<std::uint8_t>(kPattern >> 16U),
                      static_cast<std::uint8_t>(kPattern >> 24U)}) {
                    bytes.push_back(byte);
                }
            }
            // Sixteen records of eight bytes fill a seed. Each count adds two records, so the
            // limit is met exactly, after the eighth count, and no record is split.
            if (bytes.size() >= 16 * 8) {
                // The number runs on across both loops, giving narrow-0, narrow-1, wide-2 and
                // wide-3.
                seeds.emplace_back((loop != 0 ? "wide-" : "narrow-") + std::to_string(seeds.size()),
                                   bytes);
                bytes.clear();
            }
        }
        // Keeps the last seven counts, 16 to 4080, which stay below the limit and would otherwise
        // be lost.
        if (!bytes.empty()) {
            seeds.emplace_back((loop != 0 ? "wide-" : "narrow-") + std::to_string(seeds.size()),
                               bytes);
        }
    }
    return seeds;
}

bool writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // If the open fails the stream is in error and write does nothing, so the test at the end
    // reports that too.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// Returns the exit code for main. It stops at the first file that fails and leaves those already
// written; files of other names in the directories stay as they are.
int writeSeeds(const fs::path& corpus) {
    // These names are both the directory names and the harness names replay accepts, so they must
    // change together.
    for (const auto& [harness, seeds] :
         {std::pair{"processing", processingSeeds()}, std::pair{"factory", factorySeeds()},
          std::pair{"fill", fillSeeds()}}) {
        const fs::path directory = corpus / harness;
        fs::create_directories(directory);
        for (const auto& [name, bytes] : seeds) {
            if (!writeFile(directory / name, bytes)) {
                std::fprintf(stderr, "cannot write %s\n", (directory / name).c_str());
                return 1;
            }
        }
        std::printf("%zu seeds in %s\n", seeds.size(), directory.c_str());
    }
    return 0;
}

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    // The streambuf iterators hand over every byte, where istream_iterator would skip those that
    // look like white space.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The first broken rule of one input, or null.
const char* replayOne(std::string_view harness, const std::vector<std::uint8_t>& input) {
    // These two share the Violation type, while the factory has an enumeration and a describe of
    // its own.
    if (harness == "processing" || harness == "fill") {
        const Violation found =
            harness == "fill" ? runNanfallFill(input) : runNanfallProcessing(input);
        return found == Violation::None ? nullptr : describe(found);
    }
    // Any other name would end up here too, so replay checks the harness name before it calls
    // this.
    const FactoryViolation found = runModuleFactory(input);
    return found == FactoryViolation::None ? nullptr : describe(found);
}

int replay(std::string_view harness, const std::vector<fs::path>& paths) {
    if (harness != "processing" && harness != "factory" && harness != "fill") {
        // A string_view need not end in a null character, so the length is passed along, as the
        // int that %.*s expects.
        std::fprintf(stderr, "unknown harness %.*s\n", static_cast<int>(harness.size()),
                     harness.data());
        return kUsage;
    }
    std::vector<fs::path> files;
    for (const fs::path& path : paths) {
        if (fs::is_directory(path)) {
            // Looks at one level only and skips subdirectories. The order of entries is
            // unspecified, so with several broken inputs the one reported first may differ between
            // systems.
            for (const auto& entry : fs::directory_iterator(path)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
        } else {
            files.push_back(path);
        }
    }
    // An empty directory counts as a failure, so a replay that ran nothing cannot look like a
    // success.
    if (files.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    for (const fs::path& file : files) {
        // The first broken rule ends the replay with its file named, so the count printed below
        // appears only when every input has passed.
        if (const char* broken = replayOne(harness, readFile(file))) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), broken);
            return 1;
        }
    }
    std::printf("%zu %.*s inputs replayed, no rule broken\n", files.size(),
                static_cast<int>(harness.size()), harness.data());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The views point into argv, which lasts as long as the program, so no text is copied.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "write") {
        return writeSeeds(args[1]);
    }
    // write takes exactly one directory, replay a harness and at least one path. Everything else
    // falls through to the usage text and kUsage.
    if (args.size() >= 3 && args[0] == "replay") {
        return replay(args[1], std::vector<fs::path>(args.begin() + 2, args.end()));
    }
    std::fprintf(stderr, "usage: qx_fuzz_corpus write <corpus dir>\n"
                         "       qx_fuzz_corpus replay processing|factory|fill <file or dir>...\n");
    return kUsage;
}
