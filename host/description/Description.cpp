// Interpretation of the description document: a PluginList of Plugin elements, each listing
// its pins under Audio in pin id order.

#include "description/Description.h"

#include "description/PinValue.h"

#include <charconv>

namespace qxhost {

namespace {

constexpr const char* kRootElement = "PluginList";
constexpr const char* kPluginElement = "Plugin";
constexpr const char* kPinListElement = "Audio";
constexpr const char* kPinElement = "Pin";
constexpr char kLabelSeparator = ',';

// Splits at each comma and keeps empty pieces, because a label's place is its enum value:
// "Low,,High" gives "Low", "" and "High", so High stays at 2. Empty metadata gives one empty
// label, not an empty list.
std::vector<std::string> splitLabels(const std::string& metadata) {
    std::vector<std::string> labels;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = metadata.find(kLabelSeparator, start);
        // For the last label end is npos, and substr cuts the oversized length down to the rest of
        // the text.
        labels.push_back(metadata.substr(start, end - start));
        if (end == std::string::npos) {
            return labels;
        }
        start = end + 1;
    }
}

// One bound of the pin's range, when the attribute is there; false when it is no number.
bool readBound(const XmlElement& element, const char* attribute, std::optional<double>& bound) {
    const auto text = element.attribute(attribute);
    if (!text) {
        // An absent attribute is a success that leaves the bound unset, which callers tell apart
        // from a bound of 0.
        return true;
    }
    double value = 0.0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    // from_chars stops at the first character it can't use, so "10 dB" leaves stop short of the
    // end and is refused, as are an empty text and a number out of double's range.
    if (error != std::errc() || stop != end || text->empty()) {
        return false;
    }
    bound = value;
    return true;
}

// The default, range and unit of a pin; false with the reason when they do not fit together.
bool interpretPinValues(const XmlElement& element, PinDescription& pin, std::string& error) {
    const std::string where = "pin " + std::to_string(pin.id) + " \"" + pin.name + "\"";
    pin.unit = element.attribute("unit").value_or("");
    if (!readBound(element, "min", pin.minimum) || !readBound(element, "max", pin.maximum)) {
        error = where + " has a min or max that is no number";
        return false;
    }
    // Compared only when both bounds are given; equal bounds pass.
    if (pin.minimum && pin.maximum && *pin.minimum > *pin.maximum) {
        error = where + " has min above max";
        return false;
    }
    pin.defaultValue = element.attribute("default");
    // The pin must already hold its datatype, labels and bounds here, since parsePinValue gets the
    // whole pin to judge the default by. A default on a pin that takesPinValue turns down is kept
    // as written, unparsed.
    if (pin.defaultValue && takesPinValue(pin) && !parsePinValue(pin, *pin.defaultValue, error)) {
        error = where + " has a default the host cannot send: " + error;
        return false;
    }
    return true;
}

// The id comes from the caller, as the document's order decides it. A nullopt return always comes
// with a reason in error.
std::optional<PinDescription> interpretPin(const XmlElement& element, std::int32_t id,
                                           std::string& error) {
    PinDescription pin;
    pin.id = id;
    pin.name = element.attribute("name").value_or("");
    pin.datatype = element.attribute("datatype").value_or("");
    pin.rate = element.attribute("rate").value_or("");
    // A missing direction counts as "in", but a present one must match exactly: "In" or an empty
    // text is refused.
    const std::string direction = element.attribute("direction").value_or("in");
    if (direction == "in") {
        pin.direction = PinDirection::In;
    } else if (direction == "out") {
        pin.direction = PinDirection::Out;
    } else {
        error = "pin " + std::to_string(id) + " has direction \"" + direction +
                "\", neither \"in\" nor \"out\"";
        return std::nullopt;
    }
    if (pin.datatype.empty()) {
        error = "pin " + std::to_string(id) + " has no datatype";
        return std::nullopt;
    }
    // An enum without metadata is accepted and keeps an empty label list. The labels are filled
    // before interpretPinValues runs, so that the default is checked against a complete pin.
    if (pin.isEnum()) {
        if (const auto metadata = element.attribute("metadata")) {
            pin.enumLabels = splitLabels(*metadata);
        }
    }
    if (!interpretPinValues(element, pin, error)) {
        return std::nullopt;
    }
    return pin;
}

// Only the id is required; the other texts fall back to empty. One bad pin rejects the whole
// plugin, because dropping it would shift the id of every pin after it.
std::optional<PluginDescription> interpretPlugin(const XmlElement& element, std::string& error) {
    PluginDescription plugin;
    const auto id = element.attribute("id");
    if (!id || id->empty()) {
        error = "a Plugin element has no id";
        return std::nullopt;
    }
    plugin.id = *id;
    plugin.name = element.attribute("name").value_or("");
    plugin.category = element.attribute("category").value_or("");
    plugin.helpUrl = element.attribute("helpUrl").value_or("");
    // Numbering runs on across several Audio elements: after a first list of two pins, the next
    // list's first pin gets id 2. Elements with other names are passed over and use up no id.
    for (const XmlElement& list : element.children) {
        if (list.name != kPinListElement) {
            continue;
        }
        for (const XmlElement& pinElement : list.children) {
            if (pinElement.name != kPinElement) {
                continue;
            }
            // Tested before the pin is read, so ids 0 to 1023 are accepted and a 1025th pin is
            // refused. The limit also keeps the cast to int32_t below in range.
            if (plugin.pins.size() == kMostPins) {
                error = "plugin \"" + plugin.id + "\" describes more than " +
                        std::to_string(kMostPins) + " pins, more than the tool takes";
                return std::nullopt;
            }
            auto pin =
                interpretPin(pinElement, static_cast<std::int32_t>(plugin.pins.size()), error);
            if (!pin) {
                error = "plugin \"" + plugin.id + "\": " + error;
                return std::nullopt;
            }
            plugin.pins.push_back(std::move(*pin));
        }
    }
    return plugin;
}

} // namespace

// The first match wins when names repeat. The pointer refers into pins, so it lasts only while
// that vector is neither changed nor destroyed.
const PinDescription* PluginDescription::findPin(const std::string& pinName) const {
    for (const PinDescription& pin : pins) {
        if (pin.name == pinName) {
            return &pin;
        }
    }
    return nullptr;
}

const PluginDescription* ModuleDescription::findPlugin(const std::string& pluginId) const {
    for (const PluginDescription& plugin : plugins) {
        if (plugin.id == pluginId) {
            return &plugin;
        }
    }
    return nullptr;
}

// Plugins keep their document order, and repeated ids are let through. A single plugin that can't
// be interpreted fails the whole description, with the reason interpretPlugin left in error.
std::optional<ModuleDescription> interpretDescription(const XmlElement& root, std::string& error) {
    if (root.name != kRootElement) {
        error = "the root element is <" + root.name + ">, not <" + kRootElement + ">";
        return std::nullopt;
    }
    ModuleDescription description;
    for (const XmlElement& child : root.children) {
        if (child.name != kPluginElement) {
            continue;
        }
        if (description.plugins.size() == kMostPlugins) {
            error = "the description lists more than " + std::to_string(kMostPlugins) +
                    " plugins, more than the tool takes";
            return std::nullopt;
        }
        auto plugin = interpretPlugin(child, error);
        if (!plugin) {
            return std::nullopt;
        }
        description.plugins.push_back(std::move(*plugin));
    }
    // Reached when the root is empty or holds only elements with other names; callers thus get at
    // least one plugin on success.
    if (description.plugins.empty()) {
        error = "the description lists no plugin";
        return std::nullopt;
    }
    return description;
}

std::optional<ModuleDescription> describeDocument(std::span<const std::uint8_t> document,
                                                  const std::string& where, std::string& error) {
    const auto root = parseXml(document, error);
    if (!root) {
        error = "the description does not parse: " + error;
        return std::nullopt;
    }
    auto description = interpretDescription(*root, error);
    if (description) {
        // The place and size are known only here, not from the XML tree, so a description taken
        // straight from interpretDescription has them empty and zero.
        description->where = where;
        description->sizeInBytes = document.size();
    }
    return description;
}

const char* directionName(PinDirection direction) {
    return direction == PinDirection::In ? "in" : "out";
}

} // namespace qxhost
