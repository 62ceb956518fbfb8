#pragma once
/// @file
/// qx::IMpPlugin and qx::IMpPlugin2 declare process and pairedEntry with the same signatures,
/// and in C++ one override fills both tables. For process that is what the plugin wants: a call
/// through either interface runs the most derived implementation, with no hop between them.
/// The two pairedEntry operations differ, so these two views give each table a pairedEntry of
/// its own, which leads to an operation with a distinct name.

#include "qx/MpPluginInterfaces.h"

#include <cstdint>

namespace qx {

/// The IMpPlugin table of a plugin, leading to pairedEntryOfPlugin.
class MpPluginView : public IMpPlugin {
public:
    std::int32_t pairedEntry(std::int32_t selector, std::int32_t index, std::intptr_t value,
                             void* data) noexcept final {
        return pairedEntryOfPlugin(selector, index, value, data);
    }

protected:
    MpPluginView() = default;
    ~MpPluginView() = default;
    virtual std::int32_t pairedEntryOfPlugin(std::int32_t selector, std::int32_t index,
                                             std::intptr_t value, void* data) noexcept = 0;
};

/// The IMpPlugin2 table of a plugin, leading to pairedEntryOfPlugin2.
class MpPlugin2View : public IMpPlugin2 {
public:
    std::int32_t pairedEntry(std::int32_t selector, std::int32_t index, std::intptr_t value,
                             void* data) noexcept final {
        return pairedEntryOfPlugin2(selector, index, value, data);
    }

protected:
    MpPlugin2View() = default;
    ~MpPlugin2View() = default;
    virtual std::int32_t pairedEntryOfPlugin2(std::int32_t selector, std::int32_t index,
                                              std::intptr_t value, void* data) noexcept = 0;
};

} // namespace qx
