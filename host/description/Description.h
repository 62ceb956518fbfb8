#pragma once
// What a module's description tells the host: its plugins, and each plugin's pins in pin id
// order.

#include "description/Xml.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qxhost {

// The most plugins a module and pins a plugin may describe. Far beyond any real module, and
// low enough that the tool's own work on a description (a check of each plugin, buffers for
// each pin) stays within a check's limit, so that it is never taken for the module's hang.
inline constexpr std::size_t kMostPlugins = 64;
inline constexpr std::size_t kMostPins = 1024;

enum class PinDirection { In, Out };

struct PinDescription {
    std::int32_t id = 0;
    std::string name;
    PinDirection direction = PinDirection::In;
    std::string datatype;                // as the description writes it, e.g. "enum", "float"
    std::string rate;                    // "audio" for a sample stream, else empty
    std::vector<std::string> enumLabels; // the label at place i names the value i
    // Optional attributes of an input control pin: the value a host sends first (default, as
    // written), the range int and float values keep to (min, max), and the unit shown (unit).
    std::optional<std::string> defaultValue;
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::string unit;

    bool isAudio() const { return datatype == "float" && rate == "audio"; }
    bool isEnum() const { return datatype == "enum"; }
};

struct PluginDescription {
    std::string id;
    std::string name;
    std::string category;
    std::string helpUrl;
    std::vector<PinDescription> pins;

    const PinDescription* findPin(const std::string& pinName) const;
};

struct ModuleDescription {
    std::vector<PluginDescription> plugins;
    std::string where; // where in the module file the document was found
    std::size_t sizeInBytes = 0;

    const PluginDescription* findPlugin(const std::string& pluginId) const;
};

// Makes sense of a parsed description; nothing with the reason in error when it is not one.
std::optional<ModuleDescription> interpretDescription(const XmlElement& root, std::string& error);

// Parses and interprets a description document found at where in a module file.
std::optional<ModuleDescription> describeDocument(std::span<const std::uint8_t> document,
                                                  const std::string& where, std::string& error);

// Reads the module's description from its file without loading the module, and interprets it.
std::optional<ModuleDescription> readModuleDescription(const std::string& modulePath,
                                                       std::string& error);

const char* directionName(PinDirection direction);

} // namespace qxhost
