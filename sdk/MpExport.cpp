/*
 * Hands the host the module's factory, creating it if needed.
 */
#include "MpExport.h"

#include "MpFactory.h"

extern "C" QX_EXPORT qx::MpResult MP_GetFactory(void** out) noexcept {
    if (out == nullptr) {
        return qx::ResultFail;
    }
    return qx::theFactory().queryInterface(&qx::kIidUnknown, out);
}
