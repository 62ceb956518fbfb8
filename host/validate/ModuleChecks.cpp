// Checks of the module file itself: its export, its load time and its description.

#include "validate/ModuleChecks.h"

#include "HostError.h"
#include "platform/Platform.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace qxhost::validate {

namespace {

// The limit itself already fails: the time has to stay below it.
constexpr std::chrono::milliseconds kLoadTimeLimit{100};

// For messages only, rounded to a tenth: 12.34 ms reads "12.3 ms". The verdict compares the
// unrounded durations, so 99.96 ms passes although it reads "100.0 ms".
std::string milliseconds(std::chrono::steady_clock::duration duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms",
                  std::chrono::duration<double, std::milli>(duration).count());
    return text;
}

} // namespace

// Loads the module itself instead of going through CheckedModule, so that a module that does not
// load is a failure with the platform's reason. Once it is loaded, a missing export or a refused
// factory is only noted as a finding, and control still reaches the unload.
CheckResult checkExport(const CheckContext& context) {
    std::string error;
    platform::ModuleHandle* module = platform::loadModule(context.modulePath, error);
    if (module == nullptr) {
        return {Verdict::Fail, "the module does not load: " + error};
    }
    Findings findings;
    void* entry = platform::findSymbol(module, QX_GET_FACTORY_NAME);
    findings.expect(entry != nullptr, std::string("no export ") + QX_GET_FACTORY_NAME);
    if (entry != nullptr) {
        QxGetFactoryFn getFactory = nullptr;
        static_assert(sizeof getFactory == sizeof entry);
        // C++ does not promise a cast from an object pointer to a function pointer, so the bytes
        // are copied; the assertion above makes sure that both have the same size.
        std::memcpy(&getFactory, &entry, sizeof entry);
        // Starts as null so that a call that answers OK without writing a factory is noticed.
        void* factory = nullptr;
        const QxResult result = getFactory(&factory);
        findings.expect(result == QX_RESULT_OK && factory != nullptr,
                        std::string(QX_GET_FACTORY_NAME) + " answered " + std::to_string(result) +
                            " without a factory");
    }
    platform::unloadModule(module);
    return findings.result(std::string(QX_GET_FACTORY_NAME) + " found; it hands out a factory");
}

// Measures load, reading and unload as one span. A module that does not load, or has no
// description, is skipped here because checkExport and checkDescription fail it for that.
CheckResult checkLoadTime(const CheckContext& context) {
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    platform::ModuleHandle* module = platform::loadModule(context.modulePath, error);
    if (module == nullptr) {
        throw SkipCheck("the module does not load");
    }
    const auto description = platform::readDescription(context.modulePath, error);
    platform::unloadModule(module);
    // The clock stops before the description is looked at, and the module is unloaded by then, so
    // the skip below leaves nothing loaded.
    const auto took = std::chrono::steady_clock::now() - start;
    if (!description) {
        throw SkipCheck("no description to read");
    }
    // Attached to a pass as well as to a failure, unrounded, so that the margin can be read from
    // either.
    const std::vector<Figure> figures = {
        {"took_ms", std::chrono::duration<double, std::milli>(took).count()},
        {"limit_ms", std::chrono::duration<double, std::milli>(kLoadTimeLimit).count()}};
    if (took >= kLoadTimeLimit) {
        return {Verdict::Fail,
                "loading, reading the description and unloading took " + milliseconds(took) +
                    ", more than " + milliseconds(kLoadTimeLimit),
                figures};
    }
    return {Verdict::Pass, "load, description and unload in " + milliseconds(took), figures};
}

CheckResult checkDescription(const CheckContext& context) {
    // Nothing of the module is loaded in this process: the description comes from the file.
    std::string error;
    const auto bytes = platform::readDescription(context.modulePath, error);
    if (!bytes) {
        return {Verdict::Fail, "no description: " + error};
    }
    // Each stage needs what the one before it gave, so the first that fails ends the check with
    // its own reason. Findings are gathered only once there is a whole description.
    const auto root = parseXml(bytes->bytes, error);
    if (!root) {
        return {Verdict::Fail, "the description does not parse: " + error};
    }
    const auto description = interpretDescription(*root, error);
    if (!description) {
        return {Verdict::Fail, "the description is not one: " + error};
    }
    Findings findings;
    std::size_t pins = 0;
    for (const PluginDescription& plugin : description->plugins) {
        pins += plugin.pins.size();
        // Compares addresses, not contents: of two plugins with the same id the lookup can give
        // only one, so the other is reported. This needs the loop to go by reference; a copy would
        // have another address and fail each plugin.
        findings.expect(description->findPlugin(plugin.id) == &plugin,
                        "plugin \"" + plugin.id + "\" is listed twice");
        for (const PinDescription& pin : plugin.pins) {
            findings.expect(!pin.name.empty(), "plugin \"" + plugin.id + "\" has a pin " +
                                                   std::to_string(pin.id) + " without a name");
            findings.expect(!pin.isEnum() || !pin.enumLabels.empty(),
                            "enum pin \"" + pin.name + "\" lists no labels");
        }
    }
    return findings.result(std::to_string(description->plugins.size()) + " plugin(s), " +
                           std::to_string(pins) + " pin(s), " +
                           std::to_string(bytes->bytes.size()) + " bytes from " + bytes->where +
                           ", read without loading the module");
}

} // namespace qxhost::validate
