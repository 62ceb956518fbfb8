#pragma once
/// @file
/// When a plugin may sleep. A sleeping plugin is not called by the host until a new event
/// arrives for it; before it asks to sleep, it produces the samples that the host asked for
/// through the sleep countdown (see MpBase2).

#include <cstdint>

namespace qx {

/// A plugin's sleep policy, set with MpPluginBase::setSleepPolicy. The numbers are the
/// values that MpPluginBase::sleepPolicy holds.
enum class SleepPolicy : std::int32_t {
    /// The default: the plugin may sleep once none of its audio outputs is streaming, that is
    /// once each has been given setStreamingState(false).
    Automatic = -1,
    /// The plugin may sleep whenever its countdown is spent, streaming outputs or not.
    Always = 1,
    /// The plugin never sleeps: its work routine produces every block in full.
    Never = 0,
};

} // namespace qx
