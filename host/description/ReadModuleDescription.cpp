// The description as the tool reads it from a module file: found by the platform without
// loading the module, then parsed and interpreted.

#include "description/Description.h"
#include "platform/Platform.h"

namespace qxhost {

std::optional<ModuleDescription> readModuleDescription(const std::string& modulePath,
                                                       std::string& error) {
    const auto bytes = platform::readDescription(modulePath, error);
    if (!bytes) {
        return std::nullopt;
    }
    return describeDocument(bytes->bytes, bytes->where, error);
}

} // namespace qxhost
