// qxhost info: the description, read from the file without running the module, then the
// factory's build information, read from the loaded module.

#include "Version.h"
#include "commands/Commands.h"
#include "description/Description.h"
#include "description/Utf16.h"
#include "hosting/HostError.h"
#include "hosting/HostedPlugin.h"
#include "hosting/LoadedModule.h"

#include <array>
#include <cstdio>

namespace qxhost {

namespace {

constexpr std::int32_t kBuildTextCapacity = 256;

void printPin(const PinDescription& pin) {
    std::string kind = pin.isAudio() ? "audio" : pin.datatype;
    std::printf("        %d %-12s %-3s %s", pin.id, pin.name.c_str(), directionName(pin.direction),
                kind.c_str());
    if (pin.isEnum()) {
        std::printf(", values");
        for (std::size_t i = 0; i < pin.enumLabels.size(); ++i) {
            std::printf("%s %s=%zu", i == 0 ? "" : ",", pin.enumLabels[i].c_str(), i);
        }
    }
    std::printf("\n");
}

void printDescription(const std::string& path, const ModuleDescription& description) {
    std::printf("qxhost %s\n", kVersion);
    std::printf("module %s\n", path.c_str());
    std::printf("description: %zu bytes from %s, read without loading the module\n",
                description.sizeInBytes, description.where.c_str());
    for (const PluginDescription& plugin : description.plugins) {
        std::printf("plugin \"%s\"\n", plugin.id.c_str());
        std::printf("    name      %s\n", plugin.name.c_str());
        std::printf("    category  %s\n", plugin.category.c_str());
        std::printf("    help      %s\n", plugin.helpUrl.c_str());
        std::printf("    pins      %zu\n", plugin.pins.size());
        for (const PinDescription& pin : plugin.pins) {
            printPin(pin);
        }
    }
}

} // namespace

int infoCommand(const Arguments& args) {
    if (args.size() != 1) {
        throw UsageError("info wants exactly one module");
    }
    const std::string& path = args[0];
    std::string error;
    const auto description = readModuleDescription(path, error);
    if (!description) {
        throw HostError(error);
    }
    printDescription(path, *description);
    std::fflush(stdout);

    LoadedModule module(path);
    QxFactory* factory = module.factory();
    std::int32_t revision = 0;
    std::array<char16_t, kBuildTextCapacity> text{};
    const QxResult result =
        factory->ops->reportBuildInfo(factory, &revision, kBuildTextCapacity, text.data());
    if (result != QX_RESULT_OK) {
        throw HostError(std::string("reportBuildInfo answered ") + resultName(result));
    }
    std::printf("build: revision %d, \"%s\"\n", revision,
                fromUtf16(text.data(), text.size()).c_str());
    return kExitOk;
}

} // namespace qxhost
