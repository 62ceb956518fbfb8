// qxhost run: the plugin's life block by block, with every call it makes to the host and what
// each output holds.

#include "HostError.h"
#include "commands/Commands.h"
#include "commands/SessionArguments.h"
#include "hosting/CallText.h"
#include "hosting/PluginSession.h"
#include "output/PrintableText.h"
#include "output/SamplePatterns.h"

#include <cstdio>

namespace qxhost {

namespace {

// Enough to see a plugin start, count down, ask to sleep and sleep, on one screen.
constexpr std::int32_t kDefaultBlock = 64;
constexpr std::int32_t kDefaultBlocks = 4;
constexpr std::int32_t kDefaultCountdown = 100;
// More blocks than anyone reads on a screen; a bound, so that a typo cannot run for days.
constexpr std::int32_t kMostBlocks = 1000000;

// Prints the calls recorded since the log was last taken. Because taking the log hands them over,
// this has to be called right after each step, or the calls of one step would be listed under the
// next.
void printCalls(HostServices& host, const PluginDescription& plugin) {
    const CallLog log = host.takeCallLog();
    for (const HostCall& call : log.calls) {
        std::printf("  -> host.%s\n", printable(describeCall(call, &plugin)).c_str());
    }
    // The host keeps a limited number of calls and only counts the rest, so a plugin that calls
    // very often still gets an honest total.
    if (log.lost > 0) {
        std::printf("  -> and %zu more host calls, beyond the %zu the host records\n", log.lost,
                    HostServices::kLogCapacity);
    }
}

// Writes the block's events as one comma-separated text, each with its sample offset. The tests go
// from the specific to the general: the start event, a setting from the command line shown in the
// user's own terms, a streaming change, and then just the pin's number.
std::string eventText(const PluginSession& session, const EventList& events,
                      std::int64_t blockStart) {
    if (events.empty()) {
        return "no events";
    }
    std::string text;
    for (const QxEventRecord& record : events.records()) {
        text += text.empty() ? "" : ", ";
        const PinSetting* setting = session.settingOf(record, blockStart);
        if (record.eventType == QX_EVENT_START) {
            text += "start";
        } else if (setting != nullptr) {
            // A size of 0 would mean there is no state byte to read, so such a record is shown by
            // its pin number alone.
            text += setting->shown;
        } else if (record.eventType == QX_EVENT_INPUT_STREAMING && record.size > 0) {
            const auto* pins = &session.description().pins;
            // The pin id serves as an index into the description's pins, so it is checked at both
            // ends first; an id outside them is printed as a number.
            const std::string name =
                record.pinId >= 0 && static_cast<std::size_t>(record.pinId) < pins->size()
                    ? (*pins)[static_cast<std::size_t>(record.pinId)].name
                    : "pin " + std::to_string(record.pinId);
            // A record carries its data either behind a pointer or within itself, and the pointer
            // decides which. For streaming, the first byte is the state, with zero for not
            // streaming.
            const auto* state = static_cast<const std::uint8_t*>(
                record.externalData != nullptr ? record.externalData : record.inlineData);
            text += name + (state[0] != 0 ? " streaming" : " not streaming");
        } else {
            text += "pin " + std::to_string(record.pinId);
        }
        text += " @" + std::to_string(record.sampleOffset);
    }
    return text;
}

std::string streamingText(const HostServices& host, const AudioBuffer& output) {
    return host.isStreaming(output.pin->id) ? "streaming" : "not streaming";
}

// Where the samples the plugin left alone at the end of the block begin.
std::size_t untouchedTail(const AudioBuffer& output, std::int32_t blockSize) {
    // Walks back from the end, so only an unbroken run up to the last sample counts. In a block of
    // 64 whose samples 40 to 63 were left alone the result is 40; it is 64 when the last sample
    // was written and 0 when none was.
    auto index = static_cast<std::size_t>(blockSize);
    while (index > 0 && patternOf(output.samples[index - 1]) == kUntouchedPattern) {
        --index;
    }
    return index;
}

// A block in which process was not called has no new samples, so each output is shown by the value
// the host holds for it. Otherwise the samples are described in runs.
void printOutputs(PluginSession& session, std::int32_t blockSize, bool processed) {
    BlockHost& blocks = session.blocks();
    for (const AudioBuffer& output : blocks.outputs()) {
        const std::string state = streamingText(session.host(), output);
        if (!processed) {
            std::printf("  %s (%s): held at %s\n", printable(output.pin->name).c_str(),
                        state.c_str(), describePattern(output.held).c_str());
            continue;
        }
        std::printf(
            "  %s (%s): %s\n", printable(output.pin->name).c_str(), state.c_str(),
            describeRuns({output.samples.data(), static_cast<std::size_t>(blockSize)}).c_str());
    }
    // Looked at after the block has run, so it catches a plugin that fell asleep during it. Later
    // sleeping blocks come with processed false and do not repeat this line.
    if (processed && blocks.asleep()) {
        for (const AudioBuffer& output : blocks.outputs()) {
            std::printf("  asleep from sample %zu: the host holds %s at %s until it wakes the "
                        "plugin\n",
                        untouchedTail(output, blockSize), printable(output.pin->name).c_str(),
                        describePattern(output.held).c_str());
        }
    }
}

} // namespace

// Creates one session, prints what happened while it was set up, then runs and reports the blocks
// one by one, and releases the plugin at the end. The host's calls are printed after each of these
// steps.
int runCommand(const Arguments& args) {
    SessionOptions options;
    options.blockSize = kDefaultBlock;
    options.countdown = kDefaultCountdown;
    std::int32_t blockCount = kDefaultBlocks;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--blocks") {
            blockCount = parseCount(optionValue(args, i), "--blocks", 1, kMostBlocks);
        } else if (!takeSessionOption(options, args, i)) {
            throw UsageError("run does not take \"" + args[i] + "\"");
        }
    }
    if (options.modulePath.empty()) {
        throw UsageError("run wants a module");
    }

    // Widened before the multiplication, because 1000000 blocks of 4096 samples are 4096000000,
    // more than 32 bits hold.
    options.runLength = static_cast<std::int64_t>(blockCount) * options.blockSize;
    PluginSession session(options);
    const PluginDescription& plugin = session.description();
    std::printf("module %s, plugin \"%s\" (%s)\n", printable(options.modulePath).c_str(),
                printable(plugin.id).c_str(), printable(plugin.name).c_str());
    // Each part begins with a comma because the text is appended to the line about the block,
    // right after the start event. Position 0 is left out.
    std::string settings;
    for (const PinSetting& setting : session.settings()) {
        settings += ", " + setting.shown;
        if (setting.position != 0) {
            settings += " at sample " + std::to_string(setting.position);
        }
    }
    if (!options.input.empty()) {
        settings += ", input " + options.input;
    }
    std::printf("block %d, blocks %d, countdown %d, start event %s%s\n", options.blockSize,
                blockCount, options.countdown, options.start ? "on" : "off",
                printable(settings).c_str());
    // The session is already built when this is printed, so the calls made during creation have
    // been waiting in the log and appear under it.
    std::printf("create: instantiate(\"%s\", 0, host), queryInterface(kIidPlugin2)\n",
                printable(plugin.id).c_str());
    printCalls(session.host(), plugin);
    // Goes over pointers to the two lists, which avoids copying the sample buffers and puts all
    // inputs before the outputs.
    for (const auto* list : {&session.blocks().inputs(), &session.blocks().outputs()}) {
        for (const AudioBuffer& buffer : *list) {
            std::printf("setBuffer(pin %d %s) -> %s\n", buffer.pin->id,
                        printable(buffer.pin->name).c_str(), resultName(buffer.setBufferResult));
        }
    }
    printCalls(session.host(), plugin);

    for (std::int32_t block = 0; block < blockCount; ++block) {
        const std::int64_t blockStart = static_cast<std::int64_t>(block) * options.blockSize;
        // Fetched before the sleep test, because a sleeping plugin is passed over only when the
        // block brings it no event.
        EventList events = session.events(blockStart, options.blockSize);
        if (session.blocks().asleep() && events.empty()) {
            std::printf("block %d: asleep, process not called\n", block);
            // The block is still run, with no events, so that the host's side keeps step with the
            // timeline although the plugin is not called.
            session.blocks().runBlock(options.blockSize, nullptr);
            printOutputs(session, options.blockSize, false);
            continue;
        }
        std::printf("block %d: process(%d, %s)\n", block, options.blockSize,
                    eventText(session, events, blockStart).c_str());
        session.blocks().runBlock(options.blockSize, events.head());
        printCalls(session.host(), plugin);
        printOutputs(session, options.blockSize, true);
    }
    // Releases the plugin while the session and its host stay alive, so that calls made during the
    // release can still be recorded and are printed next.
    std::printf("release() -> %d\n", session.release());
    printCalls(session.host(), plugin);
    return kExitOk;
}

} // namespace qxhost
