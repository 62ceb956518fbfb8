/*
 * Checks how a created plugin behaves as a reference-counted object, in two ways. The identity
 * check creates each plugin once and hands its first reference to a probe, which queries it
 * through its views, keeps a list of the references gained and compares the counts the plugin
 * answers with the length of that list. The lifetime check looks from the other side: it creates
 * and destroys each plugin in several ways and then reads from the host's counters whether the
 * plugin gave back what it took.
 */
#include "validate/PluginChecks.h"

#include "HostError.h"
#include "description/Utf16.h"
#include "hosting/CallText.h"
#include "hosting/HostedPlugin.h"

#include <array>

namespace qxhost::validate {

namespace {

// One interface of the plugin and the pointer it answered with; null until asked, and still null
// when the plugin refuses it.
struct View {
    const QxGuid* iid;
    QxUnknown* pointer = nullptr;
};

// Follows the references the host holds on one plugin and checks every answer of the
// identity operations against them.
class IdentityProbe {
public:
    // Takes over the one reference that came with the creation, the first entry in the list. The
    // order of the views matters: countTogether picks two of them by index.
    IdentityProbe(HostServices& host, QxUnknown* created, Findings& findings)
        : host_(host), findings_(findings), views_{{{&QX_IID_PLUGIN2},
                                                    {&QX_IID_PLUGIN},
                                                    {&QX_IID_LEGACY_INITIALIZATION},
                                                    {&QX_IID_UNKNOWN}}} {
        held_.push_back(created);
    }

    // The first round fixes the pointer expected for each view, and the second asks for each view
    // through each other and itself. With all four answered and nothing foreign accepted, 1 + 4 +
    // 16 = 21 references are held at the end. releaseAll has to come last, since it destroys the
    // object the other steps use.
    void run() {
        QxUnknown* creator = held_.front();
        for (View& view : views_) {
            view.pointer = query(creator, *view.iid);
            findings_.expect(view.pointer != nullptr,
                             "the plugin does not answer " + iidName(*view.iid));
        }
        for (const View& from : views_) {
            if (from.pointer == nullptr) {
                continue;
            }
            for (const View& to : views_) {
                const QxUnknown* answer = query(from.pointer, *to.iid);
                // A view refused in the first round is null, so it has to be refused through the
                // other views as well.
                findings_.expect(answer == to.pointer, "queryInterface(" + iidName(*to.iid) +
                                                           ") through the " + iidName(*from.iid) +
                                                           " view gives another pointer");
            }
            refuseForeign(from);
        }
        countTogether();
        releaseAll();
    }

private:
    QxUnknown* query(QxUnknown* through, const QxGuid& iid) {
        // Filled beforehand, so that a refusal that does not clear the slot shows.
        void* slot = slotSentinel();
        const HostServices::PluginCall call(host_);
        const QxResult result = through->ops->queryInterface(through, &iid, &slot);
        if (result != QX_RESULT_OK) {
            findings_.expect(slot == nullptr, "queryInterface(" + iidName(iid) + ") answers " +
                                                  resultName(result) + " and leaves the slot set");
            return nullptr;
        }
        auto* view = static_cast<QxUnknown*>(slot);
        // Noted before the caller judges the answer: even a wrong pointer or an accepted foreign
        // identifier came with a reference that has to be counted and given back.
        held_.push_back(view);
        return view;
    }

    void refuseForeign(const View& from) {
        std::vector<QxGuid> foreign = {QX_IID_COM_UNKNOWN, QX_IID_HOST_SERVICES, QX_IID_FACTORY_A};
        // Beside identifiers of other interfaces, near misses of the plugin's own are tried, which
        // a comparison of only part of the identifier would let through.
        for (const View& own : views_) {
            const std::vector<QxGuid> near = nearMisses(*own.iid);
            foreign.insert(foreign.end(), near.begin(), near.end());
        }
        for (const QxGuid& iid : foreign) {
            const QxUnknown* answer = query(from.pointer, iid);
            findings_.expect(answer == nullptr,
                             "the " + iidName(*from.iid) + " view answers " + iidName(iid));
        }
    }

    // References taken and dropped through different views count together.
    void countTogether() {
        const HostServices::PluginCall call(host_);
        QxUnknown* a = views_[0].pointer;
        QxUnknown* b = views_[2].pointer;
        // A missing view has been reported by run already.
        if (a == nullptr || b == nullptr) {
            return;
        }
        // The calls cross over between the views, so a count kept per view would show. With 21
        // references held the answers have to be 22, 23, 22 and 21; the list stays as it is
        // because the four calls cancel out.
        const auto expected = static_cast<std::int32_t>(held_.size()) + 1;
        const std::int32_t first = a->ops->addRef(a);
        const std::int32_t second = b->ops->addRef(b);
        const std::int32_t third = a->ops->release(a);
        const std::int32_t fourth = b->ops->release(b);
        findings_.expect(first == expected && second == expected + 1 && third == expected &&
                             fourth == expected - 1,
                         "with " + std::to_string(held_.size()) +
                             " references held, addRef, addRef, release, release through two "
                             "views answer " +
                             std::to_string(first) + ", " + std::to_string(second) + ", " +
                             std::to_string(third) + ", " + std::to_string(fourth));
    }

    void releaseAll() {
        const HostServices::PluginCall call(host_);
        while (!held_.empty()) {
            QxUnknown* view = held_.back();
            // Removed before the release, so that the length of the list is the count to expect:
            // from 21 references the answers run 20, 19 and so on down to 0.
            held_.pop_back();
            const std::int32_t count = view->ops->release(view);
            const auto expected = static_cast<std::int32_t>(held_.size());
            findings_.expect(count == expected, "release answers " + std::to_string(count) +
                                                    " with " + std::to_string(expected) +
                                                    " references left");
            if (count == 0) {
                break; // the object is gone; the views left are dangling
            }
        }
    }

    HostServices& host_;
    Findings& findings_;
    std::array<View, 4> views_;
    // One entry for each reference, not for each pointer: the same view stands here as often as it
    // was handed out.
    std::vector<QxUnknown*> held_;
};

struct Lifetime {
    const char* name;
    Attachment attachment;
};

// The name goes into the messages, the attachment into the creation; a further entry is followed
// and counted without other changes.
constexpr Lifetime kLifetimes[] = {
    {"instantiate", Attachment::ByFactory},
    {"instantiateBare and setHost", Attachment::BySetHost},
    {"instantiateBare without a host", Attachment::None},
};

} // namespace

CheckResult checkPluginIdentity(const CheckContext& context) {
    CheckedModule checked(context);
    auto host = std::make_unique<HostServices>();
    Findings findings;
    for (const PluginDescription& plugin : checked.plugins()) {
        QxUnknown* created = nullptr;
        const QxResult result = instantiatePlugin(checked.factory(), *host, toUtf16(plugin.id), 0,
                                                  Attachment::ByFactory, &created);
        if (result != QX_RESULT_OK || created == nullptr) {
            throw SkipCheck("plugin \"" + plugin.id + "\" cannot be created");
        }
        // The probe gives back the creation's reference too, so nothing is released here.
        IdentityProbe(*host, created, findings).run();
        traceCalls(context, *host, &plugin, "identity of \"" + plugin.id + "\"");
    }
    return findings.result("one identity and one reference count across the views; foreign "
                           "identifiers refused");
}

// The plugin without a host shows that destruction copes with never having been attached.
// A way of creation that gives no plugin is create's failure; the lifetimes of the others are
// still checked.
CheckResult checkPluginLifetime(const CheckContext& context) {
    CheckedModule checked(context);
    Findings findings;
    std::size_t followed = 0;
    for (const PluginDescription& plugin : checked.plugins()) {
        for (const Lifetime& lifetime : kLifetimes) {
            // A new host for each life, so that its counters hold this one plugin's doing alone.
            // It is declared outside the try block because it has to outlive the plugin and be
            // read afterwards.
            auto host = std::make_unique<HostServices>();
            try {
                // A plugin that never calls the host need hold none of its interfaces: only
                // what it takes must be given back, once.
                const HostedPlugin hosted(checked.factory(), *host, plugin.id, lifetime.attachment);
            } catch (const HostError&) {
                continue;
            }
            ++followed;
            const std::string after = "after " + std::string(lifetime.name) + " and destruction, ";
            // The lowest count is judged, not the last: a plugin that releases first and takes
            // later ends at 0 but has been at -1. One that takes two and releases three gives "3
            // times, 1 more than it took".
            findings.expect(host->lowestServicesReferences() >= 0,
                            after + "the plugin has released the host services " +
                                std::to_string(host->servicesReleases()) + " times, " +
                                std::to_string(-host->lowestServicesReferences()) +
                                " more than it took");
            // Read after the plugin's destruction, so anything above zero was kept for good; a
            // negative count is the finding above.
            findings.expect(host->servicesReferences() <= 0,
                            after + "the plugin still holds " +
                                std::to_string(host->servicesReferences()) +
                                " reference(s) to the host services");
            findings.expect(host->lowestAuxReferences() >= 0,
                            after + "the plugin has released the host's auxiliary interface "
                                    "more often than it took it");
            traceCalls(context, *host, &plugin,
                       std::string(lifetime.name) + " \"" + plugin.id + "\"");
        }
    }
    // Without this, a module whose plugins cannot be created would pass with nothing looked at.
    if (followed == 0) {
        throw SkipCheck("no plugin can be created");
    }
    // Two plugins make six ways of creation; if five gave a plugin, the message tells of the one
    // that did not.
    const std::size_t tried = checked.description().plugins.size() * std::size(kLifetimes);
    return findings.result(
        "each plugin gives back what it took of the host services, at destruction" +
        (followed < tried ? " (" + std::to_string(tried - followed) +
                                " way(s) of creation gave no plugin to follow)"
                          : std::string()));
}

} // namespace qxhost::validate
