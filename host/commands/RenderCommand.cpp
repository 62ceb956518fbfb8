// qxhost render: the plugin's output over a stretch of time, as a listener would hear it from
// a host, written to a 32-bit float WAV file. The plugin runs in an isolated child process
// with a time limit and writes a temporary file beside the target; only a run that completes
// replaces the target, so a plugin that crashes, hangs or ends the run early costs no file.

#include "HostError.h"
#include "commands/Commands.h"
#include "commands/SessionArguments.h"
#include "description/Description.h"
#include "hosting/CaughtText.h"
#include "hosting/IsolationProblem.h"
#include "hosting/PluginSession.h"
#include "output/OutputFile.h"
#include "output/PrintableText.h"
#include "output/WavWriter.h"
#include "platform/Platform.h"
#include "signals/InputOption.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace qxhost {

namespace {

constexpr std::int32_t kDefaultBlock = 512;
constexpr std::int32_t kDefaultTimeoutSeconds = 600;
// No block, nor the load and creation before the first, takes a working plugin this long: a
// render that stops moving for it has hung, however long the whole run may still take.
constexpr std::chrono::seconds kLongestStall{10};
// The first character of the child's answer. Usage errors have a mark apart from other failures
// because the parent has to throw them again as UsageError, and the exception's type is lost
// between the processes.
constexpr char kRendered = '+';
constexpr char kUsageRefused = '?';
constexpr char kFailed = '-';

struct RenderOptions {
    SessionOptions session;
    std::string outputPath;
    std::int64_t totalFrames = 0;
    std::int32_t timeoutSeconds = kDefaultTimeoutSeconds;
};

RenderOptions parseOptions(const Arguments& args) {
    RenderOptions options;
    options.session.blockSize = kDefaultBlock;
    options.session.countdown = -1; // the block length unless given
    double seconds = 0.0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--seconds") {
            seconds = parseSeconds(optionValue(args, i), "--seconds");
        } else if (args[i] == "-o" || args[i] == "--output") {
            options.outputPath = optionValue(args, i);
        } else if (args[i] == "--timeout") {
            options.timeoutSeconds = parseTimeoutSeconds(optionValue(args, i));
        } else if (!takeSessionOption(options.session, args, i)) {
            throw UsageError("render does not take \"" + args[i] + "\"");
        }
    }
    // The starting value of 0.0 also stands for a missing --seconds, so one test covers a length
    // that was left out and one that is zero.
    if (options.session.modulePath.empty() || options.outputPath.empty() || seconds <= 0.0) {
        throw UsageError("render wants a module, --seconds S and -o FILE.wav");
    }
    // Settled after the loop because the block size may be given anywhere on the command line;
    // copied any earlier, it could still be the default of 512.
    if (options.session.countdown < 0) {
        options.session.countdown = options.session.blockSize;
    }
    // Rounds to the nearest whole frame: 1.5 seconds at 48000 Hz are 72000 frames, and 0.3333
    // seconds at 44100 Hz are 14698.53, so 14699. The limit is tested while the count is still a
    // double, because converting one that does not fit the integer is undefined.
    const double frameCount = std::round(seconds * options.session.sampleRate);
    if (frameCount > static_cast<double>(INT32_MAX)) {
        throw UsageError("--seconds is too long for one file");
    }
    options.totalFrames = static_cast<std::int64_t>(frameCount);
    // The session is built from its own options alone, so it has to be told the length of the run
    // here.
    options.session.runLength = options.totalFrames;
    return options;
}

// In the child: the whole run into path; what it wrote, for the parent's report.
std::string renderInto(const RenderOptions& options, const std::string& path) {
    PluginSession session(options.session);
    BlockHost& blocks = session.blocks();
    const auto channels = static_cast<std::int32_t>(blocks.outputs().size());
    const std::int32_t rate = options.session.sampleRate;
    // The writer gets two paths: the temporary file this child writes to, and the target the user
    // asked for.
    WavWriter wav(path, options.outputPath, rate, channels);
    std::vector<float> interleaved;
    std::int64_t done = 0;
    while (done < options.totalFrames) {
        // The last block is cut to what is left: 1000 frames in blocks of 512 are run as 512 and
        // 488. The result is never above the block size, so the cast cannot lose anything.
        const auto length = static_cast<std::int32_t>(
            std::min<std::int64_t>(options.session.blockSize, options.totalFrames - done));
        // Held in a local because runBlock is given only the head of the list, and the list has to
        // live until the block has run.
        EventList events = session.events(done, length);
        blocks.runBlock(length, events.head());
        // Sized for this block and set to silence first, so a channel that gives fewer samples
        // than length leaves zeros behind, not samples of the block before.
        interleaved.assign(static_cast<std::size_t>(length) * static_cast<std::size_t>(channels),
                           0.0F);
        const auto width = static_cast<std::size_t>(channels);
        for (std::size_t channel = 0; channel < width; ++channel) {
            const auto heard = blocks.heard(blocks.outputs()[channel], length);
            for (std::size_t i = 0; i < heard.size(); ++i) {
                // Frames lie one after another with their channels side by side: with two
                // channels, sample 3 of channel 1 goes to index 7.
                interleaved[i * width + channel] = heard[i];
            }
        }
        // Render reports no host calls, so what was recorded during the block is taken and
        // dropped.
        session.host().takeCalls();
        wav.write(interleaved);
        done += length;
        // Tells the parent that the render is moving. Without this call after each block, a long
        // but healthy run would look like one stall and be ended by the stall limit.
        platform::noteIsolatedProgress();
    }
    // The file is finished before the plugin is released. If either step throws, the run counts as
    // failed and the parent does not commit the file.
    wav.close();
    session.release();
    return std::to_string(options.totalFrames) + " frames, " + std::to_string(channels) +
           " channel(s), " + std::to_string(rate) + " Hz, 32-bit float";
}

// What the file and its description allow, checked before any of the module runs.
void checkTarget(const RenderOptions& options, const OutputFile& output) {
    // Committing replaces the target, so a target that is also the module or the input would
    // destroy a file the user still needs.
    output.refuseSameFile(options.session.modulePath, "the module itself");
    if (const auto input = inputFilePath(options.session.input)) {
        output.refuseSameFile(*input, "the --input file");
    }
    std::string error;
    const auto description = readModuleDescription(options.session.modulePath, error);
    if (!description) {
        throw HostError(error);
    }
    // Without a plugin id the first plugin in the description is the one checked.
    const PluginDescription* plugin = options.session.pluginId.empty()
                                          ? &description->plugins.front()
                                          : description->findPlugin(options.session.pluginId);
    if (plugin == nullptr) {
        throw UsageError("the module describes no plugin \"" + options.session.pluginId + "\"");
    }
    // Counts audio outputs only, since control outputs have no place in the file. Both limits are
    // known from the description, so a plugin that cannot be rendered is refused before a child
    // process is started.
    const auto outputs =
        std::count_if(plugin->pins.begin(), plugin->pins.end(), [](const PinDescription& pin) {
            return pin.isAudio() && pin.direction == PinDirection::Out;
        });
    if (outputs == 0) {
        throw HostError("plugin \"" + plugin->id + "\" has no audio output");
    }
    if (outputs > kMostWavChannels) {
        throw HostError("cannot write " + options.outputPath + ": plugin \"" + plugin->id +
                        "\" has " + std::to_string(outputs) + " audio outputs, and a WAV file " +
                        "holds at most " + std::to_string(kMostWavChannels) + " channels");
    }
}

} // namespace

// Checks the request, renders into the work path in a child, and commits only after an answer
// marked as rendered. Each failure on the way throws before the commit, which is what keeps an
// existing target intact.
int renderCommand(const Arguments& args) {
    const RenderOptions options = parseOptions(args);
    OutputFile output(options.outputPath);
    checkTarget(options, output);
    const std::string partial = output.workPath();
    // Runs in the child and returns one marked string. Nothing it changes in memory reaches the
    // parent; the samples travel through the file at partial.
    const auto body = [&options, &partial]() {
        std::string answer;
        try {
            answer = renderInto(options, partial);
            answer.insert(0, 1, kRendered);
        } catch (const UsageError& refused) {
            answer = kUsageRefused;
            answer += refused.what();
        } catch (...) {
            answer = kFailed;
            answer += caughtText(std::current_exception());
        }
        return answer;
    };
    const std::chrono::seconds limit(options.timeoutSeconds);
    // The stall limit never exceeds the whole limit: --timeout 5 gives 5 seconds for both, while
    // the default of 600 gives a stall limit of 10.
    const auto outcome = platform::runIsolated(body, limit, std::min(limit, kLongestStall));
    const bool returned = outcome.ending == platform::IsolatedOutcome::Ending::Returned;
    const std::string& answer = outcome.payload;
    // Three kinds of failure part ways below: a usage error the child passed on, a child that
    // returned but failed or gave no answer, and a child that did not return at all. Only the last
    // is described by isolationProblem.
    if (!returned || answer.empty() || answer[0] != kRendered) {
        const std::string kept = "; " + options.outputPath +
                                 (output.existed() ? " is left as it was" : " was not written");
        if (returned && !answer.empty() && answer[0] == kUsageRefused) {
            throw UsageError(answer.substr(1));
        }
        if (returned) {
            throw HostError(
                (answer.empty() ? std::string("the render gave no result") : answer.substr(1)) +
                kept);
        }
        throw HostError("the render did not complete: the plugin's process " +
                        isolationProblem(outcome) + kept);
    }
    // Goes to stderr, so that stdout holds nothing but the line about the written file.
    if (!outcome.strayOutput.empty()) {
        std::fprintf(stderr, "qxhost render: the plugin's process printed \"%s\"\n",
                     printable(outcome.strayOutput).c_str());
    }
    // Comes before the report, so that "wrote" is not printed if putting the file in place throws.
    output.commit();
    // The offset of 1 skips the mark.
    std::printf("wrote %s: %s\n", printable(options.outputPath).c_str(), answer.c_str() + 1);
    return kExitOk;
}

} // namespace qxhost
