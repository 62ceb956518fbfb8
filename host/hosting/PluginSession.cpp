#include "hosting/PluginSession.h"

#include "hosting/HostError.h"

namespace qxhost {

namespace {

ModuleDescription describe(const std::string& path) {
    std::string error;
    auto description = readModuleDescription(path, error);
    if (!description) {
        throw HostError(error);
    }
    return std::move(*description);
}

} // namespace

bool SessionOptions::take(const Arguments& args, std::size_t& i) {
    const std::string& arg = args[i];
    if (arg == "--plugin") {
        pluginId = optionValue(args, i);
    } else if (arg == "--set") {
        assignments.push_back(optionValue(args, i));
    } else if (arg == "--start") {
        start = true;
    } else if (arg == "--no-start") {
        start = false;
    } else if (arg == "--block") {
        blockSize = parseCount(optionValue(args, i), "--block", 1);
    } else if (arg == "--countdown") {
        countdown = parseCount(optionValue(args, i), "--countdown", 0);
    } else if (!arg.starts_with("-") && modulePath.empty()) {
        modulePath = arg;
    } else {
        return false;
    }
    return true;
}

PluginSession::PluginSession(const SessionOptions& options)
    : options_(options), module_(describe(options.modulePath)),
      host_(std::make_unique<HostServices>()), loaded_(options.modulePath) {
    description_ =
        options.pluginId.empty() ? &module_.plugins.front() : module_.findPlugin(options.pluginId);
    if (description_ == nullptr) {
        throw UsageError("the module describes no plugin \"" + options.pluginId + "\"");
    }
    for (const std::string& assignment : options.assignments) {
        settings_.push_back(parsePinSetting(*description_, assignment));
    }
    host_->setCountdown(options.countdown);
    plugin_ = std::make_unique<HostedPlugin>(loaded_.factory(), *host_, description_->id,
                                             Attachment::ByFactory);
    blocks_ = std::make_unique<BlockHost>(*plugin_, *host_, *description_, options.blockSize);
}

PluginSession::~PluginSession() {
    blocks_.reset();
    plugin_.reset();
}

EventList PluginSession::firstEvents() const {
    EventList events;
    if (options_.start) {
        events.addStart(0);
    }
    for (const PinSetting& setting : settings_) {
        events.addPinValue(0, setting.pin->id, setting.bytes);
    }
    return events;
}

std::int32_t PluginSession::release() {
    blocks_.reset();
    const std::int32_t count = plugin_->release();
    plugin_.reset();
    return count;
}

} // namespace qxhost
