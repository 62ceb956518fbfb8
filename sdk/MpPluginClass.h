#pragma once
/// @file
/// One-line registration of a plugin class with the module's factory. In the plugin's
/// source file, at namespace scope:
///
///     const qx::MpPluginClass<Gain> gainClass(u"QX Gain");
///
/// registers Gain under sub-type 0 and identifier "QX Gain" while the module loads, and arms
/// the factory's teardown for unload. The identifier is the one the description document
/// gives as the Plugin element's id.

#include "MpFactory.h"
#include "MpPluginBase.h"

#include <cstdint>
#include <type_traits>

namespace qx {

/// The creation function of a plugin class: a new Plugin, default-constructed, as its
/// IMpPlugin2 view with one reference for the caller. Running out of memory, or anything the
/// constructor throws, reaches the factory, which answers ResultFail.
template <class Plugin> IMpUnknown* createPlugin() {
    static_assert(std::is_base_of_v<MpPluginBase, Plugin>,
                  "a plugin class derives from MpBase2 (or MpPluginBase)");
    return static_cast<IMpPlugin2*>(new Plugin());
}

/// A plugin class's load-time registration, as a static object of its source file. The first
/// registration of an identifier and sub-type wins; a later one is ignored.
template <class Plugin> class MpPluginClass {
public:
    /// identifier is zero-terminated UTF-16, e.g. u"QX Gain"; it is copied. Registers the
    /// class, then arms the factory's teardown for unload. Nothing escapes: an exception from
    /// a static object's constructor would end the host's process while it loads the module,
    /// so running out of memory here leaves the class unregistered, and the host is answered
    /// ResultUnavailable for it.
    explicit MpPluginClass(const char16_t* identifier, std::int32_t subType = 0) noexcept {
        try {
            addPluginClass(subType, identifier, &createPlugin<Plugin>);
        } catch (...) {
            // Out of memory while loading: the class stays unregistered.
        }
        armFactoryTeardown();
    }
};

} // namespace qx
