#pragma once
/// @file
/// qx::IMpPlugin and qx::IMpPlugin2 declare process and pairedEntry with the same signatures,
/// and in C++ one override would fill both tables. These two views give each table an entry of
/// its own, which leads to an operation with a distinct name.

#include "qx/MpPluginInterfaces.h"

#include <cstdint>

namespace qx {

/// The IMpPlugin table of a plugin, leading to processThroughPlugin and pairedEntryOfPlugin.
class MpPluginView : public IMpPlugin {
public:
    void process(std::int32_t sampleCount, const MpEventRecord* events) noexcept final {
        processThroughPlugin(sampleCount, events);
    }
    std::int32_t pairedEntry(std::int32_t selector, std::int32_t index, std::intptr_t value,
                             void* data) noexcept final {
        return pairedEntryOfPlugin(selector, index, value, data);
    }

protected:
    MpPluginView() = default;
    ~MpPluginView() = default;
    virtual void processThroughPlugin(std::int32_t sampleCount,
                                      const MpEventRecord* events) noexcept = 0;
    virtual std::int32_t pairedEntryOfPlugin(std::int32_t selector, std::int32_t index,
                                             std::intptr_t value, void* data) noexcept = 0;
};

/// The IMpPlugin2 table of a plugin, leading to processBlock and pairedEntryOfPlugin2.
class MpPlugin2View : public IMpPlugin2 {
public:
    void process(std::int32_t sampleCount, const MpEventRecord* events) noexcept final {
        processBlock(sampleCount, events);
    }
    std::int32_t pairedEntry(std::int32_t selector, std::int32_t index, std::intptr_t value,
                             void* data) noexcept final {
        return pairedEntryOfPlugin2(selector, index, value, data);
    }

protected:
    MpPlugin2View() = default;
    ~MpPlugin2View() = default;
    /// The block processing of the plugin; the host calls it once per block.
    virtual void processBlock(std::int32_t sampleCount, const MpEventRecord* events) noexcept = 0;
    virtual std::int32_t pairedEntryOfPlugin2(std::int32_t selector, std::int32_t index,
                                              std::intptr_t value, void* data) noexcept = 0;
};

} // namespace qx
