#pragma once
/// @file
/// The factory's interface. kIidFactoryA names qx::IMpFactory (the first five operations),
/// kIidFactoryB names qx::IMpFactory2, which adds instantiateBare; the factory answers both with
/// the same pointer. Its operations may be called from several host threads at once.

#include "qx/MpUnknown.h"

#include <cstdint>

namespace qx {

/// The factory as the host sees it (kIidFactoryA): creation by identifier and build information.
class IMpFactory : public IMpUnknown {
public:
    /// Creates the object registered for (identifier, subType) and attaches host to it.
    /// identifier: zero-terminated UTF-16, borrowed. The one reference in *out is the caller's.
    virtual MpResult instantiate(const char16_t* identifier, std::int32_t subType, IMpUnknown* host,
                                 IMpUnknown** out) noexcept = 0;
    /// Stores the framework revision in *revision and copies the build text with its zero unit
    /// into text, which holds capacity UTF-16 units (28 are needed). Both belong to the caller.
    virtual MpResult reportBuildInfo(std::int32_t* revision, std::int32_t capacity,
                                     char16_t* text) noexcept = 0;

protected:
    IMpFactory() = default;
    ~IMpFactory() = default;
};

/// The factory with creation without a host (kIidFactoryB).
class IMpFactory2 : public IMpFactory {
public:
    /// As instantiate, without a host: the caller attaches itself through setHost.
    virtual MpResult instantiateBare(const char16_t* identifier, std::int32_t subType,
                                     IMpUnknown** out) noexcept = 0;

protected:
    IMpFactory2() = default;
    ~IMpFactory2() = default;
};

} // namespace qx
