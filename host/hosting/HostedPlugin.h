#pragma once
// One plugin object that the host has created and holds through its processing interface.
// Every call into the plugin is marked for the host's record of calls.

#include "hosting/HostServices.h"
#include "platform/Platform.h"
#include "qx_contract.h"

#include <optional>
#include <string>

namespace qxhost {

enum class Attachment {
    ByFactory, // instantiate attaches the host
    BySetHost, // instantiateBare, then setHost through the processing interface
    None,      // instantiateBare, never attached
};

class HostedPlugin {
public:
    // Creates the plugin registered under id at sub-type 0; throws HostError when the factory
    // refuses or the plugin offers no processing interface.
    HostedPlugin(QxFactory* factory, HostServices& host, const std::string& id,
                 Attachment attachment);
    // Drops the host's reference.
    ~HostedPlugin();
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;
    HostedPlugin(HostedPlugin&&) = delete;
    HostedPlugin& operator=(HostedPlugin&&) = delete;

    QxResult setBuffer(std::int32_t pinId, float* buffer);
    // The host's sign that what its timing reports changed; the argument is none.
    QxResult prepare();
    void process(std::int32_t sampleCount, const QxEventRecord* events);
    // As process, but a memory fault in the plugin ends the call and is handed back. The
    // plugin, stopped half way, is then abandoned: never called again, not even released.
    std::optional<platform::MemoryFault> processCatchingFaults(std::int32_t sampleCount,
                                                               const QxEventRecord* events);
    // Releases the host's reference now and returns what release answered.
    std::int32_t release();

    QxPlugin2* view() const { return plugin_; }

private:
    HostServices& host_;
    QxPlugin2* plugin_ = nullptr;
};

// Creation through the factory, marked as a call into the plugin. out receives the object.
QxResult instantiatePlugin(QxFactory* factory, HostServices& host, const std::u16string& id,
                           std::int32_t subType, Attachment attachment, QxUnknown** out);

const char* resultName(QxResult result);

} // namespace qxhost
