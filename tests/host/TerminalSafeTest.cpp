// The description harness's rule for printed text, shown failing on text a terminal would act
// on, and the tool's escaping shown to keep it for every kind of such text.

#include "support/TerminalSafe.h"
#include "output/PrintableText.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalSafe, RefusesWhatATerminalActsOnAndPassesTheEscapedForm) {
    const char* const unsafe[] = {"line\nbreak",
                                  "\x1B[2J",
                                  "tab\there",
                                  "bell\a",
                                  "del\x7F",
                                  "csi \xC2\x9B"
                                  "2J",
                                  "nel \xC2\x85"};
    for (const char* text : unsafe) {
        EXPECT_FALSE(qx::fuzz::terminalSafe(text)) << text;
        EXPECT_TRUE(qx::fuzz::terminalSafe(qxhost::printable(text))) << qxhost::printable(text);
    }
    for (const char* text : {"QX Nanfall", "caf\xC3\xA9", "\xE2\x82\xAC 5", "\xF0\x9F\x8E\xB5"}) {
        EXPECT_TRUE(qx::fuzz::terminalSafe(text)) << text;
        EXPECT_EQ(qxhost::printable(text), text);
    }
}

} // namespace
