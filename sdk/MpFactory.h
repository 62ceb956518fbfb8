#pragma once
/// @file
/// The module's factory: a registry from (sub-type, identifier) to creation functions, filled
/// during load and only read afterwards, so its operations may run on several threads at once.

#include "qx/MpFactoryInterfaces.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace qx {

/// Returns a new object through one of its interfaces, holding one reference for the caller;
/// may return null (success without an object) or throw (reported as ResultFail).
using PluginCreateFn = IMpUnknown* (*)();

inline constexpr std::int32_t kSdkRevision = 30800;
/// "MS Compiler V" + this number + " (Release)" is the framework's build text (MpBuildText.h).
inline constexpr std::int32_t kCompilerVersion = 1938;
/// Units of the framework's build text with its zero terminator.
inline constexpr std::int32_t kBuildTextCapacity = 28;

/// The module's factory, reached through theFactory(); plugin classes register with it at load
/// time.
class MpFactory final : public IMpFactory2 {
public:
    MpFactory() = default;
    ~MpFactory() = default;
    MpFactory(const MpFactory&) = delete;
    MpFactory& operator=(const MpFactory&) = delete;
    MpFactory(MpFactory&&) = delete;
    MpFactory& operator=(MpFactory&&) = delete;

    /// Load time only: the first registration of a key wins.
    void addClass(std::int32_t subType, std::u16string_view identifier, PluginCreateFn createFn);

    // IMpUnknown
    MpResult queryInterface(const MpGuid* iid, void** out) noexcept override;
    std::int32_t addRef() noexcept override;
    std::int32_t release() noexcept override;

    // IMpFactory
    MpResult instantiate(const char16_t* identifier, std::int32_t subType, IMpUnknown* host,
                         IMpUnknown** out) noexcept override;
    MpResult reportBuildInfo(std::int32_t* revision, std::int32_t capacity,
                             char16_t* text) noexcept override;

    // IMpFactory2
    MpResult instantiateBare(const char16_t* identifier, std::int32_t subType,
                             IMpUnknown** out) noexcept override;

private:
    struct Key {
        std::int32_t subType;
        std::u16string identifier;
    };
    struct KeyView {
        std::int32_t subType;
        std::u16string_view identifier;
    };
    /// By sub-type as a signed number, then unit by unit as unsigned 16-bit values, a proper
    /// prefix first. Transparent, so a lookup needs no copy of the identifier.
    struct KeyOrder {
        using is_transparent = void;
        template <class A, class B> bool operator()(const A& a, const B& b) const noexcept {
            if (a.subType != b.subType) {
                return a.subType < b.subType;
            }
            return std::u16string_view(a.identifier) < std::u16string_view(b.identifier);
        }
    };

    /// The lookup shared by both creation operations: ResultOk with the creation function, or
    /// the code to return.
    MpResult find(const char16_t* identifier, std::int32_t subType, IMpUnknown** out,
                  PluginCreateFn& createFn) const noexcept;

    std::map<Key, PluginCreateFn, KeyOrder> registry;
};

/// The one factory of the loaded module, created on first use. Takes no lock: the first call
/// happens during load, before any host call.
MpFactory& theFactory();

/// Load time: registers createFn under (subType, identifier), a zero-terminated UTF-16 string.
void addPluginClass(std::int32_t subType, const char16_t* identifier, PluginCreateFn createFn);

/// Load time: makes sure the factory is destroyed when the module is unloaded.
void armFactoryTeardown();

/// A plugin's load-time registration, as a static object of the plugin's source file:
/// registers the creation function, then arms the teardown.
struct MpPluginRegistration {
    MpPluginRegistration(std::int32_t subType, const char16_t* identifier, PluginCreateFn createFn);
};

} // namespace qx
