#pragma once
/// @file
/// The four interfaces through which the host sees one plugin object. All views share the
/// object's one reference count; the host calls one plugin from one thread at a time.

#include "qx/MpEventRecord.h"
#include "qx/MpUnknown.h"

#include <cstdint>

namespace qx {

/// The first plugin interface (kIidPlugin); its process leads to IMpPlugin2::process.
class IMpPlugin : public IMpUnknown {
public:
    /// Answers ResultOk; no argument is read.
    virtual MpResult prepare(const void* context) noexcept = 0;
    /// Hands pin pinId the host's sample memory, which stays the host's and must hold the
    /// longest block. ResultFail when no pin has that id.
    virtual MpResult setBuffer(std::int32_t pinId, float* buffer) noexcept = 0;
    /// Processes one block of sampleCount samples; events is the head of the block's event list
    /// or null, borrowed for the call. Leads to IMpPlugin2::process.
    virtual void process(std::int32_t sampleCount, const MpEventRecord* events) noexcept = 0;
    /// Hands its arguments, unread, to IMpPlugin2::pairedEntry under a re-entry guard.
    virtual std::int32_t pairedEntry(std::int32_t selector, std::int32_t index, std::intptr_t value,
                                     void* data) noexcept = 0;

protected:
    IMpPlugin() = default;
    ~IMpPlugin() = default;
};

/// The plugin interface the host processes through (kIidPlugin2).
class IMpPlugin2 : public IMpUnknown {
public:
    /// Attaches the host: queries host for kIidHostAux, then kIidHostServices, and returns the
    /// latter's result. The host's pointer is borrowed; the answers are kept.
    virtual MpResult setHost(IMpUnknown* host) noexcept = 0;
    virtual MpResult prepare(const void* context) noexcept = 0;
    virtual MpResult setBuffer(std::int32_t pinId, float* buffer) noexcept = 0;
    virtual void process(std::int32_t sampleCount, const MpEventRecord* events) noexcept = 0;
    /// Partner of IMpPlugin::pairedEntry, under the same guard.
    virtual std::int32_t pairedEntry(std::int32_t selector, std::int32_t index, std::intptr_t value,
                                     void* data) noexcept = 0;

protected:
    IMpPlugin2() = default;
    ~IMpPlugin2() = default;
};

/// Attachment of the host (kIidLegacyInitialization), as the factory uses it.
class IMpLegacyInitialization : public IMpUnknown {
public:
    /// The same operation as IMpPlugin2::setHost.
    virtual MpResult setHost(IMpUnknown* host) noexcept = 0;

protected:
    IMpLegacyInitialization() = default;
    ~IMpLegacyInitialization() = default;
};

} // namespace qx

/// The oldest attachment interface: its one operation and no identity. Every plugin offers it,
/// but no identifier leads to it.
class IoldSchoolInitialisation {
public:
    /// The same operation as qx::IMpPlugin2::setHost.
    virtual qx::MpResult setHost(qx::IMpUnknown* host) noexcept = 0;

    IoldSchoolInitialisation(const IoldSchoolInitialisation&) = delete;
    IoldSchoolInitialisation& operator=(const IoldSchoolInitialisation&) = delete;
    IoldSchoolInitialisation(IoldSchoolInitialisation&&) = delete;
    IoldSchoolInitialisation& operator=(IoldSchoolInitialisation&&) = delete;

protected:
    IoldSchoolInitialisation() = default;
    ~IoldSchoolInitialisation() = default;
};
