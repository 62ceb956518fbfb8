#pragma once
// One conformance check of validate: a name, what it checks, and the routine that runs it in
// a child process of its own.

#include "description/Description.h"
#include "hosting/HostServices.h"
#include "hosting/LoadedModule.h"

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qxhost::validate {

enum class Verdict { Pass, Fail, Skip, Note };

// A number a check measured or counted, by name, for a report to read without parsing the
// message that also shows it.
struct Figure {
    std::string name;
    double value = 0.0;
};

struct CheckResult {
    CheckResult() = default;
    // NOLINTNEXTLINE(google-explicit-constructor): results are written as {verdict, message}
    CheckResult(Verdict given, std::string text, std::vector<Figure> measured = {},
                std::string failed = {})
        : verdict(given), message(std::move(text)), figures(std::move(measured)),
          failedCase(std::move(failed)) {}

    Verdict verdict = Verdict::Pass;
    std::string message;
    std::vector<Figure> figures;
    // The case of the check that failed, for --case to run it alone; empty when the check has
    // no cases.
    std::string failedCase;
};

struct CheckContext {
    std::string modulePath;
    std::string pluginId; // the one plugin a check of each plugin looks at; empty for all
    std::uint64_t seed = 0;
    bool trace = false;
    bool strictFinite = false;
    std::string onlyCase; // a check with cases tries this one alone; empty: every case
    // Why the plugin is known to run over its real-time budget; empty when it is not.
    std::string overBudget;
};

struct Check {
    const char* name = nullptr;
    const char* summary = nullptr;
    CheckResult (*run)(const CheckContext& context) = nullptr;
    bool ofEachPlugin = false; // run once for each described plugin, each with its own verdict
};

// The category whose plugins may produce non-finite samples on purpose.
inline constexpr const char* kDiagnosticCategory = "Diagnostic";

// Every check, in the order validate runs them.
std::span<const Check> allChecks();

// Thrown when a check cannot be made because something another check covers is missing (no
// description, a module that does not load); the check is then skipped, not failed.
class SkipCheck : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Problems found by one check; the check fails when there is any.
class Findings {
public:
    void expect(bool condition, const std::string& problem);
    bool empty() const { return problems_.empty(); }
    CheckResult result(const std::string& whenClean) const;

private:
    std::vector<std::string> problems_;
};

// The module as most checks need it: its description, loaded, with its factory.
class CheckedModule {
public:
    explicit CheckedModule(const CheckContext& context);
    const ModuleDescription& description() const { return description_; }
    // The plugins the check looks at: the one the context names, or every described one.
    std::span<const PluginDescription> plugins() const { return plugins_; }
    LoadedModule& module() { return *module_; }
    QxFactory* factory() const { return factory_; }
    // Unloads the module and loads it again, so that what it keeps in static memory starts
    // afresh. No plugin of it may be alive.
    void reload();

private:
    std::string path_;
    ModuleDescription description_;
    std::span<const PluginDescription> plugins_;
    std::unique_ptr<LoadedModule> module_;
    QxFactory* factory_ = nullptr;
};

// Placed in an answer slot before a call, to see that the call writes the slot.
void* slotSentinel();
// Every identifier one bit off iid: a comparison that skips any bit of any byte takes one of
// them for iid.
std::vector<QxGuid> nearMisses(const QxGuid& iid);

// A line of the check's trace. The trace is kept in the check's process and handed back with
// its verdict, since anything that process prints is taken for the module's own output.
void traceLine(const std::string& line);
// The trace so far, which is then forgotten.
std::string takeTrace();

// Tells the tool which case of the check is under way (key as --case takes it, text as a
// failure names it), so that a crash or a hang in it, which leaves no result, still names it.
// An empty key: none.
void noteCase(const std::string& key, const std::string& text);
// The key and text of a note, read back from what the tool was told.
struct CaseNote {
    std::string key;
    std::string text;
};
CaseNote readCaseNote(const std::string& note);

// Traces the host calls recorded so far when the trace is on, and forgets them.
void traceCalls(const CheckContext& context, HostServices& host, const PluginDescription* plugin,
                const std::string& heading);

} // namespace qxhost::validate
