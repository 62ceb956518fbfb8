// qxhost render: the plugin's output over a stretch of time, as a listener would hear it from
// a host, written to a 32-bit float WAV file.

#include "commands/Commands.h"
#include "hosting/HostError.h"
#include "hosting/PluginSession.h"
#include "output/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qxhost {

namespace {

constexpr std::int32_t kDefaultBlock = 512;

} // namespace

int renderCommand(const Arguments& args) {
    SessionOptions options;
    options.blockSize = kDefaultBlock;
    options.countdown = -1; // the block length unless given
    double seconds = 0.0;
    std::string outputPath;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--seconds") {
            seconds = parseSeconds(optionValue(args, i), "--seconds");
        } else if (args[i] == "-o" || args[i] == "--output") {
            outputPath = optionValue(args, i);
        } else if (!options.take(args, i)) {
            throw UsageError("render does not take \"" + args[i] + "\"");
        }
    }
    if (options.modulePath.empty() || outputPath.empty() || seconds <= 0.0) {
        throw UsageError("render wants a module, --seconds S and -o FILE.wav");
    }
    if (options.countdown < 0) {
        options.countdown = options.blockSize;
    }
    const std::int32_t rate = options.sampleRate;
    const double frameCount = std::round(seconds * rate);
    if (frameCount > static_cast<double>(INT32_MAX)) {
        throw UsageError("--seconds is too long for one file");
    }
    const auto totalFrames = static_cast<std::int64_t>(frameCount);

    PluginSession session(options);
    for (const PinSetting& setting : session.settings()) {
        if (setting.position >= totalFrames) {
            throw UsageError("--set " + setting.shown + "@" + std::to_string(setting.position) +
                             " is past the end of the run, " + std::to_string(totalFrames) +
                             " samples");
        }
    }
    BlockHost& blocks = session.blocks();
    const auto channels = static_cast<std::int32_t>(blocks.outputs().size());
    if (channels == 0) {
        throw HostError("plugin \"" + session.description().id + "\" has no audio output");
    }
    WavWriter wav(outputPath, rate, channels);
    std::vector<float> interleaved;
    std::int64_t done = 0;
    while (done < totalFrames) {
        const auto length = static_cast<std::int32_t>(
            std::min<std::int64_t>(options.blockSize, totalFrames - done));
        EventList events = session.events(done, length);
        blocks.runBlock(length, events.head());
        interleaved.assign(static_cast<std::size_t>(length) * static_cast<std::size_t>(channels),
                           0.0F);
        const auto width = static_cast<std::size_t>(channels);
        for (std::size_t channel = 0; channel < width; ++channel) {
            const auto heard = blocks.heard(blocks.outputs()[channel], length);
            for (std::size_t i = 0; i < heard.size(); ++i) {
                interleaved[i * width + channel] = heard[i];
            }
        }
        session.host().takeCalls();
        wav.write(interleaved);
        done += length;
    }
    wav.close();
    session.release();
    std::printf("wrote %s: %lld frames, %d channel(s), %d Hz, 32-bit float\n", outputPath.c_str(),
                static_cast<long long>(totalFrames), channels, rate);
    return kExitOk;
}

} // namespace qxhost
