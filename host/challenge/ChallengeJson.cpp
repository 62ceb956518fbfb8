// The JSON document of a challenge. Without measures (crashed, hung) the counts are null.

#include "challenge/ChallengeReport.h"
#include "output/JsonWriter.h"
#include "output/PrintableText.h"

namespace qxhost::challenge {

namespace {

// The pointer to member picks which counts to write, so one function serves both kinds.
void writeCounts(JsonWriter& json, const char* name, const std::optional<Measures>& measures,
                 const PhaseCounts Measures::*counts) {
    json.key(name);
    // The key is already out, so a value has to follow it even when there is nothing to report.
    if (!measures) {
        json.null();
        return;
    }
    const PhaseCounts& values = *measures.*counts;
    json.beginObject()
        .key("before")
        .value(values[0])
        .key("during")
        .value(values[1])
        .key("after")
        .value(values[2])
        .endObject();
}

// The set of keys is the same for every result: a figure that is missing becomes null, not an
// absent key.
void writeResult(JsonWriter& json, const StimulusResult& result) {
    const std::optional<Measures>& m = result.measures;
    json.beginObject();
    json.key("stimulus").value(result.stimulus->name);
    json.key("verdict").value(verdictName(result.verdict));
    json.key("slow").value(result.slow);
    // Optional in itself, so null here means either no measures at all or measures without this
    // figure.
    json.key("recoverySamples").value(m ? m->recoverySamples : std::nullopt);
    json.key("convergedAfter").value(m ? m->convergedAfter : std::nullopt);
    writeCounts(json, "nonFinite", m, &Measures::nonFinite);
    writeCounts(json, "subnormal", m, &Measures::subnormal);
    json.key("costRatio").value(m ? m->costRatio : std::nullopt);
    // The plain fields from here on are wrapped in std::optional so that both arms of the
    // conditional have one type and null stays distinct from 0 or false.
    json.key("tailSamples")
        .value(m ? std::optional<std::int64_t>(m->phases.of(Phase::After)) : std::nullopt);
    json.key("recurrence")
        .value(m ? std::optional<std::int64_t>(m->nonFiniteRecurrence) : std::nullopt);
    json.key("threshold").value(m ? std::optional<double>(m->threshold) : std::nullopt);
    json.key("comparable").value(m ? std::optional<bool>(m->comparable) : std::nullopt);
    json.key("sharesState").value(m ? std::optional<bool>(m->sharesState) : std::nullopt);
    json.key("sleptOnStoppedInput")
        .value(m ? std::optional<std::int64_t>(m->stoppedSleepBlocks) : std::nullopt);
    // An empty string counts as nothing to report and is written as null.
    json.key("inputWrite")
        .value(m && !m->inputWrite.empty() ? std::optional<std::string>(m->inputWrite)
                                           : std::nullopt);
    json.key("detail").value(printable(result.detail));
    json.endObject();
}

} // namespace

// Each begin call needs its end call in reverse order, and writeResult closes its own object, so
// the results array can go straight on to the next one.
std::string reportJson(const ChallengeReport& report) {
    JsonWriter json;
    json.beginObject();
    json.key("target").value(printable(report.target));
    json.key("source").value(printable(report.source));
    json.key("rate").value(std::int64_t{report.rate});
    json.key("block").value(std::int64_t{report.block});
    // Written as a string because many JSON readers hold numbers as doubles, which cannot tell all
    // integers above 2^53 apart.
    json.key("seed").value(std::to_string(report.seed));
    json.key("tailLimitSeconds").value(report.tailSeconds);
    json.key("version").value(report.toolVersion);
    json.key("plugins").beginArray();
    for (const PluginResults& plugin : report.plugins) {
        json.beginObject();
        json.key("id").value(printable(plugin.id));
        json.key("results").beginArray();
        for (const StimulusResult& result : plugin.results) {
            writeResult(json, result);
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.text();
}

} // namespace qxhost::challenge
