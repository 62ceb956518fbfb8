/*
 * Finds the blocks in which an audio input holds one value and tells the plugin when an input
 * stops or resumes changing. observe compares a block with the last sample held from earlier ones
 * and returns notices ordered by offset. withStreamingNotices merges these into the block's
 * events, which must be ordered by offset as well. Blocks have to be observed in sequence, because
 * the held value and streaming flag carry over.
 */
#include "hosting/InputStreamingWatch.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qxhost {

namespace {

std::vector<std::uint8_t> streamingBytes(bool streaming) {
    const std::int32_t state = streaming ? 1 : 0;
    std::vector<std::uint8_t> bytes(sizeof state);
    std::memcpy(bytes.data(), &state, sizeof state);
    return bytes;
}

std::vector<std::uint8_t> valueBytes(const QxEventRecord& record) {
    // A value lies either outside the record or within it. A negative size gives an empty value.
    const void* data = record.externalData != nullptr ? record.externalData : record.inlineData;
    const auto* begin = static_cast<const std::uint8_t*>(data);
    return {begin, begin + std::max(record.size, 0)};
}

} // namespace

InputStreamingWatch::InputStreamingWatch(const std::vector<std::int32_t>& inputPins) {
    for (const std::int32_t pinId : inputPins) {
        inputs_.push_back(Input{pinId});
    }
}

std::vector<StreamingNotice> InputStreamingWatch::observe(std::span<const std::span<float>> inputs,
                                                          std::int32_t frames) {
    std::vector<StreamingNotice> notices;
    const std::size_t count = std::min(inputs.size(), inputs_.size());
    const auto length = static_cast<std::size_t>(std::max(frames, 0));
    for (std::size_t k = 0; k < count; ++k) {
        Input& input = inputs_[k];
        const std::span<const float> samples = inputs[k].first(std::min(length, inputs[k].size()));
        const auto change = std::find_if(samples.begin(), samples.end(), [&](float sample) {
            // Bits are compared, not numbers: a repeated NaN counts as unchanged, while 0.0
            // followed by -0.0 counts as a change.
            return std::bit_cast<std::uint32_t>(sample) != input.held;
        });
        if (change == samples.end()) {
            // An empty block proves nothing and leaves the state alone.
            if (input.streaming && !samples.empty()) {
                notices.push_back({0, input.pinId, false});
                input.streaming = false;
            }
            continue;
        }
        if (!input.streaming) {
            // With 0.0 held and streaming off, the block 0, 0, 0.5, 0.5 gives a notice at offset
            // 2. If the next block is all 0.5, streaming ends at its offset 0.
            notices.push_back(
                {static_cast<std::int32_t>(change - samples.begin()), input.pinId, true});
            input.streaming = true;
        }
        input.held = std::bit_cast<std::uint32_t>(samples.back());
    }
    // A stable sort keeps notices at one offset in the order of the inputs.
    std::stable_sort(
        notices.begin(), notices.end(),
        [](const StreamingNotice& a, const StreamingNotice& b) { return a.offset < b.offset; });
    return notices;
}

EventList withStreamingNotices(const EventList& events,
                               const std::vector<StreamingNotice>& notices) {
    EventList merged;
    auto notice = notices.begin();
    const auto addNotice = [&merged](const StreamingNotice& told) {
        merged.addRecord(told.offset, QX_EVENT_INPUT_STREAMING, told.pinId,
                         streamingBytes(told.streaming), false);
    };
    for (const QxEventRecord& record : events.records()) {
        // The strict comparison puts a notice after the events at its own offset. Events at 0 and
        // 64 with notices at 0 and 10 become event 0, notice 0, notice 10, event 64.
        for (; notice != notices.end() && notice->offset < record.sampleOffset; ++notice) {
            addNotice(*notice);
        }
        merged.addRecord(record.sampleOffset, record.eventType, record.pinId, valueBytes(record),
                         record.externalData != nullptr);
    }
    for (; notice != notices.end(); ++notice) {
        addNotice(*notice);
    }
    return merged;
}

} // namespace qxhost
