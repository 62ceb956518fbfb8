#pragma once
// What a host tells a plugin of its audio inputs' signals: an input stops streaming at the
// first sample of a block that holds, throughout, the value the input held before it (a
// source that ended, or silence), and streams again at the first sample that differs. The
// state is told with a streaming notice (QX_EVENT_INPUT_STREAMING) only when it changes; an
// input counts as streaming until told otherwise. Samples are compared as bit patterns, so
// a held NaN is held too.

#include "hosting/EventList.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qxhost {

struct StreamingNotice {
    std::int32_t offset = 0;
    std::int32_t pinId = 0;
    bool streaming = true;
};

class InputStreamingWatch {
public:
    // The plugin's audio inputs, by pin id, in the order their samples are given.
    explicit InputStreamingWatch(const std::vector<std::int32_t>& inputPins);

    // The notices for a block whose inputs hold the given samples (frames of each), in
    // offset order; moves the watch on by the block.
    std::vector<StreamingNotice> observe(std::span<const std::span<float>> inputs,
                                         std::int32_t frames);

private:
    struct Input {
        std::int32_t pinId = 0;
        std::uint32_t held = 0; // the last sample's pattern; silence before the run
        bool streaming = true;
    };
    std::vector<Input> inputs_;
};

// The block's events with the notices merged in at their offsets, each after the events
// already at its offset.
EventList withStreamingNotices(const EventList& events,
                               const std::vector<StreamingNotice>& notices);

} // namespace qxhost
