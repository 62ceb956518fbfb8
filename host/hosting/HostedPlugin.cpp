/*
 * Creates a plugin through a factory, trades the first reference for one on its processing
 * interface and forwards calls to it. Each call runs inside a PluginCall scope, so that
 * HostServices can mark the host calls it causes. plugin_ owns one reference until release or a
 * caught fault sets it to null; after that the forwarding methods must not be called, since they
 * use it unchecked.
 */
#include "hosting/HostedPlugin.h"

#include "HostError.h"
#include "description/Utf16.h"

namespace qxhost {

namespace {

struct ProcessCall {
    QxPlugin2* plugin;
    std::int32_t sampleCount;
    const QxEventRecord* events;
};

// callCatchingFaults takes a plain function and one pointer, so the arguments of process travel in
// a ProcessCall.
void callProcess(void* context) {
    const auto* call = static_cast<const ProcessCall*>(context);
    call->plugin->ops->process(call->plugin, call->sampleCount, call->events);
}

} // namespace

QxResult instantiatePlugin(QxFactory* factory, HostServices& host, const std::u16string& id,
                           std::int32_t subType, Attachment attachment, QxUnknown** out) {
    const HostServices::PluginCall call(host);
    if (attachment == Attachment::ByFactory) {
        return factory->ops->instantiate(factory, id.c_str(), subType, host.identity(), out);
    }
    // BySetHost and None both come this way; the HostedPlugin constructor attaches the host later
    // for the first.
    return factory->ops->instantiateBare(factory, id.c_str(), subType, out);
}

HostedPlugin::HostedPlugin(QxFactory* factory, HostServices& host, const std::string& id,
                           Attachment attachment)
    : host_(host) {
    QxUnknown* created = nullptr;
    const QxResult result = instantiatePlugin(factory, host, toUtf16(id), 0, attachment, &created);
    // A factory that reports success but leaves the pointer null counts as having refused.
    if (result != QX_RESULT_OK || created == nullptr) {
        throw HostError("the factory answered " + std::string(resultName(result)) +
                        " and no plugin for \"" + id + "\"");
    }
    const HostServices::PluginCall call(host_);
    void* view = nullptr;
    const QxResult query = created->ops->queryInterface(created, &QX_IID_PLUGIN2, &view);
    // The first reference is given back before the query is judged, so the throw below does not
    // leave it held. On success the reference from queryInterface keeps the plugin alive.
    created->ops->release(created);
    if (query != QX_RESULT_OK || view == nullptr) {
        throw HostError("plugin \"" + id + "\" does not offer its processing interface");
    }
    plugin_ = static_cast<QxPlugin2*>(view);
    if (attachment == Attachment::BySetHost) {
        plugin_->ops->setHost(plugin_, host_.identity());
    }
}

HostedPlugin::~HostedPlugin() {
    if (plugin_ != nullptr) {
        release();
    }
}

QxResult HostedPlugin::setBuffer(std::int32_t pinId, float* buffer) {
    const HostServices::PluginCall call(host_);
    return plugin_->ops->setBuffer(plugin_, pinId, buffer);
}

QxResult HostedPlugin::prepare() {
    const HostServices::PluginCall call(host_);
    return plugin_->ops->prepare(plugin_, nullptr);
}

void HostedPlugin::process(std::int32_t sampleCount, const QxEventRecord* events) {
    const HostServices::PluginCall call(host_);
    plugin_->ops->process(plugin_, sampleCount, events);
}

std::optional<platform::MemoryFault>
HostedPlugin::processCatchingFaults(std::int32_t sampleCount, const QxEventRecord* events) {
    const HostServices::PluginCall call(host_);
    ProcessCall processCall{plugin_, sampleCount, events};
    auto fault = platform::callCatchingFaults(callProcess, &processCall);
    // With the pointer cleared, the destructor skips release and does not enter the stopped plugin
    // again.
    if (fault) {
        plugin_ = nullptr;
    }
    return fault;
}

std::int32_t HostedPlugin::release() {
    const HostServices::PluginCall call(host_);
    QxPlugin2* plugin = plugin_;
    // Cleared before the call, so the destructor will not release a second time.
    plugin_ = nullptr;
    return plugin->ops->release(plugin);
}

const char* resultName(QxResult result) {
    switch (result) {
    case QX_RESULT_OK:
        return "ResultOk";
    case QX_RESULT_FAIL:
        return "ResultFail";
    case QX_RESULT_UNAVAILABLE:
        return "ResultUnavailable";
    default:
        return "an unknown result";
    }
}

} // namespace qxhost
