/*
 * Calls a module's export, its factory and its plugins directly and compares the answers with what
 * is expected, for valid requests and for ones that must be refused. Each check works on a
 * CheckedModule of its own and gathers what it sees in a Findings, from which the returned result
 * is made. Slots and text buffers are often filled with a marker before a call, so that one left
 * unwritten can be told from a null or a real answer. The checks that create plugins also pass a
 * HostServices, and do so both with and without attaching it where creation itself is in question.
 */
#include "validate/FactoryChecks.h"

#include "description/Utf16.h"
#include "hosting/CallText.h"
#include "hosting/HostedPlugin.h"

#include <array>
#include <cctype>
#include <climits>

namespace qxhost::validate {

namespace {

// Must not be zero: the search for a terminator in checkBuildInfo would otherwise stop at a unit
// the module never wrote.
constexpr char16_t kTextSentinel = 0xBEEF;
// The failure message in checkBuildInfo spells this number out, so the two must change together.
constexpr std::int32_t kAmpleCapacity = 256;
constexpr std::int32_t kShortCapacities[] = {0, 1, 8};
// Has to stay above the largest short capacity, since the units past the capacity are the ones
// examined.
constexpr std::size_t kProbeUnits = 64;
// The neighbours of 0, the sub-type at which checkCreate expects the described plugins to be
// created.
constexpr std::int32_t kOtherSubTypes[] = {1, -1};
constexpr std::int32_t kProbeBufferSamples = 4096;

// Turns "Gain2" into "gAIN2"; characters without case stay as they are. The cast to unsigned char
// is needed because the cctype functions are undefined for negative values, which a plain char may
// hold.
std::string swapCase(std::string text) {
    for (char& c : text) {
        const auto u = static_cast<unsigned char>(c);
        c = static_cast<char>(std::isupper(u) != 0 ? std::tolower(u) : std::toupper(u));
    }
    return text;
}

// Ids close to a real one that must not create anything.
std::vector<std::string> lookalikes(const std::string& id) {
    // For "Gain" the whole list is "Gainx", "Gain ", "", "gAIN" and "Gai".
    std::vector<std::string> ids = {id + "x", id + " ", ""};
    // An id without letters swaps to itself, and the real id must not be among those expected to
    // fail.
    if (swapCase(id) != id) {
        ids.push_back(swapCase(id));
    }
    // A one-character id would shorten to the empty one, which is in the list already.
    if (id.size() > 1) {
        ids.push_back(id.substr(0, id.size() - 1));
    }
    return ids;
}

} // namespace

CheckResult checkFactoryIdentity(const CheckContext& context) {
    CheckedModule checked(context);
    Findings findings;
    QxGetFactoryFn entry = checked.module().entry();
    void* first = slotSentinel();
    void* second = slotSentinel();
    findings.expect(entry(&first) == QX_RESULT_OK && entry(&second) == QX_RESULT_OK,
                    "the export does not answer ResultOk every time");
    // The pointer from the first call is the reference for the rest of the check: later queries
    // must give exactly this one back.
    findings.expect(first == second, "two calls of the export give two factories");
    auto* identity = static_cast<QxUnknown*>(first);

    const std::array<const QxGuid*, 3> own = {&QX_IID_FACTORY_A, &QX_IID_FACTORY_B,
                                              &QX_IID_UNKNOWN};
    for (const QxGuid* iid : own) {
        // Starting from the marker, a call that answers ResultOk without writing the slot still
        // fails the pointer comparison.
        void* slot = slotSentinel();
        const QxResult result = identity->ops->queryInterface(identity, iid, &slot);
        findings.expect(result == QX_RESULT_OK,
                        "queryInterface(" + iidName(*iid) + ") answers " + resultName(result));
        findings.expect(slot == first, "queryInterface(" + iidName(*iid) +
                                           ") gives another pointer than the export");
    }
    // Two kinds of identifier must be refused: those of other interfaces, and near misses of the
    // factory's own three, which catch a comparison that does not look at the whole identifier.
    std::vector<QxGuid> foreign = {QX_IID_COM_UNKNOWN, QX_IID_PLUGIN, QX_IID_PLUGIN2,
                                   QX_IID_HOST_SERVICES};
    for (const QxGuid* iid : own) {
        const std::vector<QxGuid> near = nearMisses(*iid);
        foreign.insert(foreign.end(), near.begin(), near.end());
    }
    for (const QxGuid& iid : foreign) {
        void* slot = slotSentinel();
        const QxResult result = identity->ops->queryInterface(identity, &iid, &slot);
        // A refusal has two halves, the result code and a slot set to null; a slot left at the
        // marker fails too.
        findings.expect(result == QX_RESULT_UNAVAILABLE && slot == nullptr,
                        "queryInterface(" + iidName(iid) + ") answers " + resultName(result) +
                            (slot == nullptr ? " with a null slot" : " with a pointer"));
    }
    // The pair cancels out, so the count must not fall below one, and the query that follows must
    // still find the same factory.
    const std::int32_t added = identity->ops->addRef(identity);
    const std::int32_t released = identity->ops->release(identity);
    findings.expect(added >= 1 && released >= 1, "addRef and release on the factory answer " +
                                                     std::to_string(added) + " and " +
                                                     std::to_string(released));
    void* again = nullptr;
    findings.expect(identity->ops->queryInterface(identity, &QX_IID_UNKNOWN, &again) ==
                            QX_RESULT_OK &&
                        again == first,
                    "the factory stops answering after addRef and release");
    return findings.result("one pointer for the three factory identifiers; " +
                           std::to_string(foreign.size()) + " other identifiers refused");
}

CheckResult checkBuildInfo(const CheckContext& context) {
    CheckedModule checked(context);
    QxFactory* factory = checked.factory();
    Findings findings;
    std::array<char16_t, kAmpleCapacity> text{};
    text.fill(kTextSentinel);
    // Stands for a revision not stored, so a module that really reported this value would be taken
    // to have stored none.
    std::int32_t revision = INT32_MIN;
    const QxResult result =
        factory->ops->reportBuildInfo(factory, &revision, kAmpleCapacity, text.data());
    findings.expect(result == QX_RESULT_OK,
                    std::string("reportBuildInfo answers ") + resultName(result));
    findings.expect(revision != INT32_MIN, "reportBuildInfo stores no revision");
    std::size_t length = 0;
    // Stops at the end of the buffer when there is no terminator; length then equals the size and
    // the expectation below fails.
    while (length < text.size() && text[length] != 0) {
        ++length;
    }
    findings.expect(length < text.size(), "the build text has no terminator within 256 units");
    for (const std::int32_t capacity : kShortCapacities) {
        std::array<char16_t, kProbeUnits> probe{};
        probe.fill(kTextSentinel);
        factory->ops->reportBuildInfo(factory, &revision, capacity, probe.data());
        // The units from the capacity on must still hold the marker: with capacity 8 those are
        // units 8 to 63, with capacity 0 all 64.
        for (std::size_t i = static_cast<std::size_t>(capacity); i < probe.size(); ++i) {
            if (probe[i] != kTextSentinel) {
                findings.expect(false, "with capacity " + std::to_string(capacity) +
                                           ", reportBuildInfo writes unit " + std::to_string(i));
                // The first unit overwritten is enough to report for this capacity.
                break;
            }
        }
    }
    // No answer is examined here: with no room and no buffer, the call has merely to return.
    factory->ops->reportBuildInfo(factory, &revision, 0, nullptr);
    return findings.result("revision " + std::to_string(revision) + ", \"" +
                           fromUtf16(text.data(), text.size()) + "\"; short capacities respected");
}

CheckResult checkCreate(const CheckContext& context) {
    CheckedModule checked(context);
    auto host = std::make_unique<HostServices>();
    Findings findings;
    for (const PluginDescription& plugin : checked.plugins()) {
        // Both ways of creating are tried for each plugin, as one may work where the other fails.
        for (const Attachment attachment : {Attachment::ByFactory, Attachment::None}) {
            const char* how =
                attachment == Attachment::ByFactory ? "instantiate" : "instantiateBare";
            QxUnknown* created = nullptr;
            const QxResult result = instantiatePlugin(checked.factory(), *host, toUtf16(plugin.id),
                                                      0, attachment, &created);
            findings.expect(result == QX_RESULT_OK && created != nullptr,
                            std::string(how) + "(\"" + plugin.id + "\", 0) answers " +
                                resultName(result) + (created == nullptr ? " and no plugin" : ""));
            if (created != nullptr) {
                // The guard lives to the end of this block, so the release runs while it is in
                // place.
                const HostServices::PluginCall call(*host);
                created->ops->release(created);
            }
            traceCalls(context, *host, &plugin, std::string(how) + " \"" + plugin.id + "\"");
        }
    }
    return findings.result("every described plugin is created at sub-type 0, with and without "
                           "the host");
}

CheckResult checkUnknownIds(const CheckContext& context) {
    CheckedModule checked(context);
    auto host = std::make_unique<HostServices>();
    Findings findings;
    std::size_t asked = 0;
    // Asks for one id and sub-type with both attachments and expects ResultUnavailable with a null
    // slot. The message tells a slot left unwritten from one filled with a pointer.
    auto expectRefusal = [&](const std::string& id, std::int32_t subType) {
        for (const Attachment attachment : {Attachment::ByFactory, Attachment::None}) {
            auto* created = static_cast<QxUnknown*>(slotSentinel());
            const QxResult result = instantiatePlugin(checked.factory(), *host, toUtf16(id),
                                                      subType, attachment, &created);
            // Counts calls, not ids: a lone plugin "Gain" has five lookalikes and two sub-types,
            // which makes 14.
            ++asked;
            findings.expect(result == QX_RESULT_UNAVAILABLE && created == nullptr,
                            "\"" + id + "\" at sub-type " + std::to_string(subType) + " answers " +
                                resultName(result) +
                                (created == nullptr          ? ""
                                 : created == slotSentinel() ? " and leaves the slot unwritten"
                                                             : " and fills the slot"));
            // A plugin created against expectation is still released. The marker is no object, so
            // calling release through it must be avoided.
            if (created != nullptr && created != slotSentinel()) {
                const HostServices::PluginCall call(*host);
                created->ops->release(created);
            }
        }
    };
    for (const PluginDescription& plugin : checked.plugins()) {
        for (const std::string& id : lookalikes(plugin.id)) {
            // A lookalike may be the real id of another described plugin, as "Echox" is beside
            // "Echo", and is then rightly created.
            if (checked.description().findPlugin(id) == nullptr) {
                expectRefusal(id, 0);
            }
        }
        for (const std::int32_t subType : kOtherSubTypes) {
            expectRefusal(plugin.id, subType);
        }
    }
    return findings.result(std::to_string(asked) +
                           " lookalike ids and sub-types refused with a null slot");
}

CheckResult checkPins(const CheckContext& context) {
    CheckedModule checked(context);
    auto host = std::make_unique<HostServices>();
    Findings findings;
    // One buffer serves all pins, audio or control, since no block is processed. Declared outside
    // the loop, it outlives every hosted plugin that was handed its address.
    std::vector<float> buffer(kProbeBufferSamples, 0.0F);
    for (const PluginDescription& plugin : checked.plugins()) {
        HostedPlugin hosted(checked.factory(), *host, plugin.id, Attachment::ByFactory);
        for (const PinDescription& pin : plugin.pins) {
            const QxResult result = hosted.setBuffer(pin.id, buffer.data());
            findings.expect(result == QX_RESULT_OK,
                            "the description lists pin " + std::to_string(pin.id) + " (" +
                                pin.name + "), but setBuffer answers " + resultName(result));
        }
        // Takes the described ids to run from 0 without gaps, so the count is the first id past
        // them: four pins give 4, 5, -1 and the two 32-bit extremes.
        const auto count = static_cast<std::int32_t>(plugin.pins.size());
        for (const std::int32_t id : {count, count + 1, -1, INT32_MIN, INT32_MAX}) {
            const QxResult result = hosted.setBuffer(id, buffer.data());
            // An unlisted pin must be answered with ResultFail exactly; another error code is
            // reported as well.
            findings.expect(result == QX_RESULT_FAIL,
                            "setBuffer accepts pin " + std::to_string(id) +
                                ", which the description does not list (" + resultName(result) +
                                ")");
        }
        traceCalls(context, *host, &plugin, "setBuffer on \"" + plugin.id + "\"");
    }
    return findings.result("setBuffer accepts exactly the described pins");
}

} // namespace qxhost::validate
