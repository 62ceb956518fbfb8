// The module's load-time initialisation: registers Nanfall, then arms the factory's teardown
// for unload.

#include "MpFactory.h"
#include "Nanfall.h"

namespace {

const qx::MpPluginRegistration nanfallRegistration(qx::kNanfallSubType, qx::kNanfallIdentifier,
                                                   &qx::createNanfall);

} // namespace
