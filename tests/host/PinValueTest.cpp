// A pin's default, range and unit as the description gives them, and the values the host
// makes of a text for --set and for a pin's first value.

#include "description/PinValue.h"
#include "description/Description.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qxtest {
namespace {

using qxhost::PinDescription;

// Wraps the pins in the smallest document these tests need: one plugin with the pins in its Audio
// element. The bytes passed on point into the local string, which outlives the call. A refused
// description comes back empty, with the reason in error.
std::optional<qxhost::ModuleDescription> describe(const std::string& pins, std::string& error) {
    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PluginList>"
                                 "<Plugin id=\"QX T\"><Audio>" +
                                 pins + "</Audio></Plugin></PluginList>";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(document.data());
    return qxhost::describeDocument({bytes, document.size()}, "test", error);
}

// A refused description is recorded as a test failure and gives an empty pin, so the calling test
// goes on to its own checks instead of reading an empty optional. The description must hold at
// least one pin; the first is returned.
PinDescription onlyPin(const std::string& pin) {
    std::string error;
    const auto description = describe(pin, error);
    if (!description) {
        ADD_FAILURE() << error;
        return {};
    }
    return description->plugins.front().pins.front();
}

// Expects exactly the four bytes of a 32-bit integer in the machine's byte order. Copying them
// avoids reading the byte buffer through a pointer of another type.
std::int32_t asInt(const std::vector<std::uint8_t>& bytes) {
    std::int32_t value = 0;
    EXPECT_EQ(bytes.size(), sizeof value);
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

// The counterpart of asInt for float pins, with the same demand for exactly four bytes.
float asFloat(const std::vector<std::uint8_t>& bytes) {
    float value = 0;
    EXPECT_EQ(bytes.size(), sizeof value);
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

TEST(PinDescriptionValues, ReadsDefaultRangeAndUnit) {
    const PinDescription pin = onlyPin(
        R"(<Pin name="Time" datatype="float" default="0.25" min="0.001" max="2" unit="s"/>)");
    EXPECT_EQ(pin.defaultValue, "0.25");
    // The exact comparison needs the bound at double precision: 0.001 narrowed to a float would no
    // longer equal the literal.
    EXPECT_EQ(pin.minimum, 0.001);
    EXPECT_EQ(pin.maximum, 2.0);
    EXPECT_EQ(pin.unit, "s");
    EXPECT_EQ(qxhost::rangeText(pin), "0.001 to 2 s");
    const PinDescription plain = onlyPin(R"(<Pin name="Gain" datatype="float"/>)");
    // Each of the three is empty when its attribute is absent, which keeps "no minimum" apart from
    // a minimum of 0.
    EXPECT_FALSE(plain.defaultValue || plain.minimum || plain.maximum);
    EXPECT_EQ(qxhost::rangeText(plain), "");
}

// A pin that makes the whole description fail, and a part of the error text that tells this reason
// from the others.
struct BadPin {
    const char* pin;
    const char* reason;
};

TEST(PinDescriptionValues, RefusesValuesThatDoNotFitTogether) {
    // One bound is enough to make a range: the third row gives only max="1", and its default of 3
    // is refused. A default also has to suit the datatype, so 1.5 is no value for an int and z is
    // none for an enum labelled x and y.
    const BadPin rows[] = {
        {R"(<Pin name="A" datatype="float" min="low"/>)", "min or max that is no number"},
        {R"(<Pin name="A" datatype="float" min="2" max="1"/>)", "min above max"},
        {R"(<Pin name="A" datatype="float" default="3" max="1"/>)", "outside the range"},
        {R"(<Pin name="A" datatype="int" default="1.5"/>)", "is no value"},
        {R"(<Pin name="A" datatype="enum" metadata="x,y" default="z"/>)", "labels: x, y"},
        {R"(<Pin name="A" datatype="bool" default="maybe"/>)", "a bool takes 0 or 1"},
    };
    for (const BadPin& row : rows) {
        std::string error;
        EXPECT_FALSE(describe(row.pin, error)) << row.pin;
        EXPECT_NE(error.find(row.reason), std::string::npos) << row.pin << ": " << error;
        // The error names the pin by its index and its name, so that it can be found in a
        // description with many pins.
        EXPECT_NE(error.find("pin 0 \"A\""), std::string::npos) << error;
    }
    // The host writes no default to an output, so one there is not its business.
    std::string error;
    EXPECT_TRUE(describe(R"(<Pin name="A" datatype="float" direction="out" default="x"/>)", error))
        << error;
}

struct TextCase {
    const char* text;
    std::int32_t value;
};

// A bool pin's value is handed over as a 32-bit integer of 0 or 1, which is why asInt reads it.
TEST(PinValueText, BoolTakesNumbersAndWords) {
    const PinDescription pin = onlyPin(R"(<Pin name="Bypass" datatype="bool"/>)");
    const TextCase rows[] = {{"1", 1},  {"0", 0},   {"true", 1}, {"false", 0},
                             {"on", 1}, {"off", 0}, {"yes", 1},  {"no", 0}};
    for (const TextCase& row : rows) {
        std::string error;
        const auto value = qxhost::parsePinValue(pin, row.text, error);
        ASSERT_TRUE(value) << row.text << ": " << error;
        EXPECT_EQ(asInt(value->bytes), row.value) << row.text;
    }
    std::string error;
    // The text has to be one of the accepted forms as a whole, and the error lists the words that
    // are.
    EXPECT_FALSE(qxhost::parsePinValue(pin, "TRUE!", error));
    EXPECT_NE(error.find("true or false, on or off, yes or no"), std::string::npos) << error;
}

TEST(PinValueText, ValuesOutsideTheRangeAreRefusedWithTheRange) {
    const PinDescription gain =
        onlyPin(R"(<Pin name="Gain" datatype="float" min="0" max="2" unit="dB"/>)");
    const PinDescription steps = onlyPin(R"(<Pin name="Steps" datatype="int" min="1" max="8"/>)");
    std::string error;
    EXPECT_FALSE(qxhost::parsePinValue(gain, "2.5", error));
    EXPECT_NE(error.find("\"2.5\" is outside the range of pin \"Gain\", 0 to 2 dB"),
              std::string::npos)
        << error;
    // NaN compares false with both bounds, so a test for "below min or above max" would let it
    // pass; a pin with a range has to refuse it all the same. The pin without a range below
    // accepts it.
    EXPECT_FALSE(qxhost::parsePinValue(gain, "nan", error));
    EXPECT_FALSE(qxhost::parsePinValue(gain, "inf", error));
    const PinDescription open = onlyPin(R"(<Pin name="Any" datatype="float"/>)");
    EXPECT_TRUE(qxhost::parsePinValue(open, "nan", error)) << error;
    EXPECT_FALSE(qxhost::parsePinValue(steps, "0", error));
    EXPECT_NE(error.find("1 to 8"), std::string::npos) << error;
    // The bounds themselves belong to the range, also where their text is no float exactly.
    const PinDescription time =
        onlyPin(R"(<Pin name="Time" datatype="float" min="0.01" max="0.3"/>)");
    // As floats, 0.01 becomes about 0.0099999998 and 0.3 about 0.3000000119. Each lies just
    // outside its own bound when compared in double precision, so a check of the converted value
    // against the unconverted bound would refuse both.
    for (const char* bound : {"0.01", "0.3"}) {
        EXPECT_TRUE(qxhost::parsePinValue(time, bound, error)) << bound << ": " << error;
    }
    for (const char* inside : {"0", "2", "1.25"}) {
        EXPECT_TRUE(qxhost::parsePinValue(gain, inside, error)) << inside << ": " << error;
    }
    // For whole numbers both ends are included too: 1 and 8 are accepted where 0 was refused
    // above.
    for (const char* inside : {"1", "8"}) {
        EXPECT_TRUE(qxhost::parsePinValue(steps, inside, error)) << inside << ": " << error;
    }
}

TEST(PinValueText, TheFirstValueIsTheDefaultElseZero) {
    EXPECT_FLOAT_EQ(asFloat(qxhost::initialPinValue(
                                onlyPin(R"(<Pin name="G" datatype="float" default="0.75"/>)"))
                                .bytes),
                    0.75F);
    EXPECT_FLOAT_EQ(
        asFloat(qxhost::initialPinValue(onlyPin(R"(<Pin name="G" datatype="float"/>)")).bytes),
        0.0F);
    const PinDescription mode =
        onlyPin(R"(<Pin name="Mode" datatype="enum" metadata="a,b,c" default="c"/>)");
    // An enum's value is the position of its label counted from 0, so c in "a,b,c" is 2. The shown
    // text gives the label and then the number.
    EXPECT_EQ(asInt(qxhost::initialPinValue(mode).bytes), 2);
    EXPECT_EQ(qxhost::initialPinValue(mode).shown, "c (2)");
    // Without a default an enum starts at 0, which is its first label.
    const PinDescription first = onlyPin(R"(<Pin name="Mode" datatype="enum" metadata="a,b"/>)");
    EXPECT_EQ(qxhost::initialPinValue(first).shown, "a (0)");
    // A range that leaves 0 out starts at its bound nearest to 0.
    EXPECT_EQ(
        qxhost::initialPinValue(onlyPin(R"(<Pin name="S" datatype="int" min="1" max="8"/>)")).shown,
        "1 (1)");
    // Only a maximum is given and 0 lies above it, so the nearest value allowed is the maximum
    // itself, -6.
    EXPECT_FLOAT_EQ(
        asFloat(
            qxhost::initialPinValue(onlyPin(R"(<Pin name="G" datatype="float" max="-6"/>)")).bytes),
        -6.0F);
    // A default goes by the same words as a text for --set: "yes" gives 1.
    EXPECT_EQ(
        asInt(qxhost::initialPinValue(onlyPin(R"(<Pin name="B" datatype="bool" default="yes"/>)"))
                  .bytes),
        1);
}

} // namespace
} // namespace qxtest
