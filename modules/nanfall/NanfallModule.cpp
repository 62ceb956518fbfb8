// The module's load-time initialisation: registers Nanfall, then arms the factory's teardown
// for unload.

#include "MpFactory.h"
#include "Nanfall.h"

namespace {

// Running out of memory while the module loads cannot be reported to anybody: the load fails.
// NOLINTNEXTLINE(cert-err58-cpp)
const qx::MpPluginRegistration nanfallRegistration(qx::kNanfallSubType, qx::kNanfallIdentifier,
                                                   &qx::createNanfall);

} // namespace
