#pragma once
// The diagnostic source module, driven as a host drives it: a start event and a Mode value in
// its first block, the sleep countdown a block long, and while it sleeps the host holds the
// last value it produced. What a host would hear of its output is the stimulus, and what the
// source says of its output's streaming is what a plugin fed by it is told of its input.

#include "hosting/PluginSession.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qxhost::challenge {

// The source's output stopped (or began again) streaming at a sample of a block.
struct StreamingChange {
    std::int32_t offset = 0;
    bool streaming = true;
};

// The source's plugin: the first one of the module with an enumerated input "Mode" and an
// audio output. Throws HostError when the module has none.
const PluginDescription& sourcePlugin(const ModuleDescription& module);

// Why the source does not produce what the stimulus wants over length samples (all NaN for
// NaN, else the stimulus' pattern in every sample); empty when it does. Throws HostError when
// the source cannot be loaded or created.
std::string sourceFault(const std::string& modulePath, std::int32_t mode, std::uint32_t wanted,
                        std::int32_t block, std::int64_t length);

class SourceStimulus {
public:
    // Throws HostError when the module cannot be loaded or its plugin cannot be created.
    SourceStimulus(const std::string& modulePath, std::int32_t mode, std::int32_t block);

    // The next into.size() samples (at most block) of the source's output, into into; the
    // changes of its streaming state it announced there are added to changes, offsets
    // counted from into's first sample.
    void next(std::span<float> into, std::vector<StreamingChange>& changes);

private:
    std::unique_ptr<PluginSession> session_;
    std::int64_t position_ = 0; // the sample of the run the next block begins at
};

} // namespace qxhost::challenge
