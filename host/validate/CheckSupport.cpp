/*
 * Supplies what the checks share: gathering problems into one verdict, loading the module under
 * test, making near-miss identifiers and keeping a trace. A missing description, plugin or factory
 * leaves CheckedModule as SkipCheck, so the check is skipped, not failed. The trace is one text
 * for the whole process, which traceLine adds to and takeTrace empties. A case note travels as a
 * single string that noteCase joins and readCaseNote splits.
 */
#include "validate/Check.h"

#include "HostError.h"
#include "hosting/CallText.h"
#include "output/PrintableText.h"
#include "platform/Platform.h"

namespace qxhost::validate {

// Only records the problem and returns, so a check runs on and can gather several before result is
// asked for.
void Findings::expect(bool condition, const std::string& problem) {
    if (!condition) {
        problems_.push_back(problem);
    }
}

CheckResult Findings::result(const std::string& whenClean) const {
    if (problems_.empty()) {
        return {Verdict::Pass, whenClean};
    }
    // The message shows the first problem alone and counts the rest: three problems read as the
    // first and "(and 2 more)". The order of the expect calls thus decides which one is seen.
    std::string message = problems_.front();
    if (problems_.size() > 1) {
        message += " (and " + std::to_string(problems_.size() - 1) + " more)";
    }
    return {Verdict::Fail, message};
}

namespace {

constexpr char kCaseNoteSeparator = '\n';

} // namespace

void noteCase(const std::string& key, const std::string& text) {
    // The key must not hold a newline, as the first one ends it. With an empty key the text is
    // dropped too, and the empty note clears the case.
    platform::noteIsolatedCase(key.empty() ? std::string() : key + kCaseNoteSeparator + text);
}

CaseNote readCaseNote(const std::string& note) {
    // Splitting at the first newline lets the text have lines of its own: "a\nb\nc" gives the key
    // "a" and the text "b\nc". An empty note has no newline and gives an empty key and text.
    const std::size_t separator = note.find(kCaseNoteSeparator);
    if (separator == std::string::npos) {
        return {};
    }
    return {note.substr(0, separator), note.substr(separator + 1)};
}

CheckedModule::CheckedModule(const CheckContext& context) : path_(context.modulePath) {
    std::string error;
    auto description = readModuleDescription(context.modulePath, error);
    if (!description) {
        throw SkipCheck("no usable description");
    }
    description_ = std::move(*description);
    // A view into description_, not a copy, so it is taken only after the description has moved to
    // its final place.
    plugins_ = description_.plugins;
    if (!context.pluginId.empty()) {
        const PluginDescription* plugin = description_.findPlugin(context.pluginId);
        if (plugin == nullptr) {
            throw SkipCheck("no plugin \"" + context.pluginId + "\" described");
        }
        // Narrows the view to one plugin, so a check's loop over plugins() needs no case for a
        // named one.
        plugins_ = {plugin, 1};
    }
    try {
        module_ = std::make_unique<LoadedModule>(context.modulePath);
        factory_ = module_->factory();
    } catch (const HostError& failure) {
        // Only HostError becomes a skip; any other exception goes through unchanged.
        throw SkipCheck(std::string("no factory: ") + failure.what());
    }
}

void CheckedModule::reload() {
    // Cleared first, so a failed load leaves no pointer into the unloaded module. The old module
    // is dropped before the new one is made, because a plain assignment would build the new one
    // while the old was still loaded, and static memory would live on.
    factory_ = nullptr;
    module_.reset();
    try {
        module_ = std::make_unique<LoadedModule>(path_);
        factory_ = module_->factory();
    } catch (const HostError& failure) {
        throw SkipCheck(std::string("the module does not load again: ") + failure.what());
    }
}

void* slotSentinel() {
    // A static's address is never null and no other object has it, so a slot left alone can be
    // told from one set to null.
    static int sentinel = 0;
    return &sentinel;
}

std::vector<QxGuid> nearMisses(const QxGuid& iid) {
    constexpr unsigned kBitsPerByte = 8;
    std::vector<QxGuid> misses;
    for (std::size_t byte = 0; byte < sizeof iid.bytes; ++byte) {
        for (unsigned bit = 0; bit < kBitsPerByte; ++bit) {
            QxGuid changed = iid;
            // Flips one bit and keeps the rest, giving eight results for each byte: 0x01 with bit
            // 1 flipped becomes 0x03.
            changed.bytes[byte] ^= static_cast<unsigned char>(1U << bit);
            misses.push_back(changed);
        }
    }
    return misses;
}

namespace {

std::string& traceText() {
    static std::string text;
    return text;
}

} // namespace

void traceLine(const std::string& line) {
    traceText() += printable(line);
    traceText() += '\n';
}

std::string takeTrace() {
    std::string taken;
    // The swap hands the text over and leaves the store empty, so the next trace starts afresh.
    taken.swap(traceText());
    return taken;
}

void traceCalls(const CheckContext& context, HostServices& host, const PluginDescription* plugin,
                const std::string& heading) {
    // Taken before the test, so the host's record is emptied with the trace off as well, and old
    // calls do not turn up under a later heading.
    const auto calls = host.takeCalls();
    if (!context.trace || calls.empty()) {
        return;
    }
    traceLine("      " + heading);
    for (const HostCall& call : calls) {
        traceLine("        -> host." + describeCall(call, plugin));
    }
}

} // namespace qxhost::validate
