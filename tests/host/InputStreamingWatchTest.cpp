// When the host tells an audio input that its signal stops and streams again, and how the
// notices join a block's other events.

#include "hosting/InputStreamingWatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace qxtest {
namespace {

using qxhost::InputStreamingWatch;
using qxhost::StreamingNotice;

// Joins the notices with spaces so that a whole block can be compared as one string: "7-@0" is pin
// 7 stopped at sample 0, "7+@2" is pin 7 streaming again at sample 2. A block without notices
// gives an empty string.
std::string text(const std::vector<StreamingNotice>& notices) {
    std::string all;
    for (const StreamingNotice& notice : notices) {
        all += (all.empty() ? "" : " ") + std::to_string(notice.pinId) +
               (notice.streaming ? "+" : "-") + "@" + std::to_string(notice.offset);
    }
    return all;
}

// told needs an entry for each block, since the loop below indexes both with the same b.
struct WatchCase {
    const char* name;
    std::vector<std::vector<float>> blocks; // one input's samples, block by block
    std::vector<std::string> told;          // the notices of each block
};

// A stop is expected only where a whole block repeats the value the input held before it, and it
// is told at offset 0. The first block is measured against 0: silence stops there, while a steady
// 0.5 has to wait for the second block.
TEST(InputStreamingWatch, TellsOnlyChangesOfWhetherTheInputHoldsItsValue) {
    // NaN compares unequal to itself, so the NaN row fails if held samples are found with a plain
    // float ==.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const WatchCase rows[] = {
        {"silence stops at once", {{0, 0, 0, 0}, {0, 0, 0, 0}}, {"7-@0", ""}},
        {"an impulse stops a block later", {{1, 0, 0, 0}, {0, 0, 0, 0}}, {"", "7-@0"}},
        {"a held value other than 0",
         {{0.5F, 0.5F, 0.5F, 0.5F}, {0.5F, 0.5F, 0.5F, 0.5F}},
         {"", "7-@0"}},
        {"streams again at the first sample that differs",
         {{0, 0, 0, 0}, {0, 0, 0.25F, 0}, {0, 0, 0, 0}},
         {"7-@0", "7+@2", "7-@0"}},
        {"a block that ends held is still streaming", {{1, 2, 3, 3}, {3, 4, 5, 6}}, {"", ""}},
        {"a held NaN is held", {{nan, nan, nan, nan}, {nan, nan, nan, nan}}, {"", "7-@0"}},
    };
    for (const WatchCase& row : rows) {
        // One watch lives through all blocks of a row, because each answer depends on the blocks
        // before; a new one per row keeps that history apart.
        InputStreamingWatch watch({7});
        for (std::size_t b = 0; b < row.blocks.size(); ++b) {
            std::vector<float> samples = row.blocks[b];
            const std::span<float> input(samples);
            const auto notices =
                watch.observe({&input, 1}, static_cast<std::int32_t>(samples.size()));
            EXPECT_EQ(text(notices), row.told[b]) << row.name << ", block " << b;
        }
    }
}

TEST(InputStreamingWatch, EachInputIsWatchedApartAndNoticesComeInOffsetOrder) {
    InputStreamingWatch watch({3, 4});
    std::vector<float> left{0, 0, 0, 0};
    std::vector<float> right{0, 0, 0, 0};
    // The spans view the vectors' storage, so the later assignments keep four samples each and the
    // same spans show the new block.
    std::vector<std::span<float>> inputs{left, right};
    EXPECT_EQ(text(watch.observe(inputs, 4)), "3-@0 4-@0");
    left = {0, 0, 0, 1};
    right = {0, 1, 0, 0};
    // Input 4 changes at sample 1 and input 3 at sample 3, so offset wins over input order; the
    // tie at 0 above kept input order.
    EXPECT_EQ(text(watch.observe(inputs, 4)), "4+@1 3+@3");
}

TEST(InputStreamingWatch, NoticesJoinTheEventsAfterThoseAtTheirOffset) {
    qxhost::EventList events;
    events.addStart(0);
    events.addPinValue(2, 0, {1, 0, 0, 0});
    events.addPinValue(5, 0, {2, 0, 0, 0}, true);
    const auto merged = qxhost::withStreamingNotices(
        events, {{0, 7, false}, {2, 7, true}, {3, 8, true}, {6, 8, false}});
    std::vector<std::string> order;
    for (const QxEventRecord& record : merged.records()) {
        order.push_back(std::to_string(record.eventType) + "@" +
                        std::to_string(record.sampleOffset));
    }
    // At offset 2 the pin value (100) precedes the notice (101), as the start (104) does at offset
    // 0.
    EXPECT_EQ(order, (std::vector<std::string>{"104@0", "101@0", "100@2", "101@2", "101@3", "100@5",
                                               "101@6"}));
    // Value bytes travel as they were: an external value stays external and intact.
    const QxEventRecord& external = merged.records()[5];
    ASSERT_NE(external.externalData, nullptr);
    EXPECT_EQ(static_cast<const std::uint8_t*>(external.externalData)[0], 2);
    // Starts at -1, which is neither streaming state, so the 1 must come from the record made of
    // {2, 7, true}.
    std::int32_t state = -1;
    std::memcpy(&state, merged.records()[3].inlineData, sizeof state);
    EXPECT_EQ(state, 1);
}

} // namespace
} // namespace qxtest
