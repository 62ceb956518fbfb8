#pragma once
/// @file
/// Identity and reference counting, the first three operations of every interface but
/// IoldSchoolInitialisation. An interface is a table of operations only: there is no virtual
/// destructor, and an object is destroyed only through its own release.

#include "qx/MpGuid.h"
#include "qx/MpResult.h"

#include <cstdint>

namespace qx {

/// Identity and reference counting: the first three operations of every interface.
class IMpUnknown {
public:
    /// Any thread that owns a reference. Writes null to *out first; on a match stores the
    /// interface pointer there, adds one reference and returns ResultOk, else ResultUnavailable.
    virtual MpResult queryInterface(const MpGuid* iid, void** out) noexcept = 0;
    /// Returns the count after the increment.
    virtual std::int32_t addRef() noexcept = 0;
    /// Returns the count after the decrement; 0 means the object has destroyed itself.
    virtual std::int32_t release() noexcept = 0;

    IMpUnknown(const IMpUnknown&) = delete;
    IMpUnknown& operator=(const IMpUnknown&) = delete;
    IMpUnknown(IMpUnknown&&) = delete;
    IMpUnknown& operator=(IMpUnknown&&) = delete;

protected:
    IMpUnknown() = default;
    ~IMpUnknown() = default;
};

} // namespace qx
