/*
 * Builds everything a run needs from the session options and keeps it alive in a workable order.
 * The constructor checks the options and fills the schedule from the module's description before
 * it loads the module, then creates the plugin, its buffers and the watch on its inputs. For each
 * block, events() takes what the schedule holds and merges in the streaming notices, and
 * settingOf() traces a pin value event back to the setting it came from.
 */
#include "hosting/PluginSession.h"

#include "HostError.h"
#include "signals/InputOption.h"

#include <algorithm>
#include <cstring>

namespace qxhost {

ModuleDescription describeModule(const std::string& path) {
    std::string error;
    auto description = readModuleDescription(path, error);
    if (!description) {
        throw HostError(error);
    }
    return std::move(*description);
}

PluginSession::PluginSession(const SessionOptions& options)
    : options_(options), module_(describeModule(options.modulePath)),
      host_(std::make_unique<HostServices>()) {
    // This pointer, and the pin of each setting, point into module_, whose plugins must therefore
    // stay unchanged for the session's life.
    description_ =
        options.pluginId.empty() ? &module_.plugins.front() : module_.findPlugin(options.pluginId);
    if (description_ == nullptr) {
        throw UsageError("the module describes no plugin \"" + options.pluginId + "\"");
    }
    for (const std::string& assignment : options.assignments) {
        settings_.push_back(parsePinSetting(*description_, assignment));
        const PinSetting& setting = settings_.back();
        // A run of 48000 samples takes positions 0 to 47999.
        if (options.runLength > 0 && setting.position >= options.runLength) {
            throw UsageError("--set " + setting.shown + "@" + std::to_string(setting.position) +
                             " is past the end of the run, " + std::to_string(options.runLength) +
                             " samples");
        }
    }
    // Stable, so that two settings for the same sample reach the schedule in the order they were
    // given.
    std::stable_sort(
        settings_.begin(), settings_.end(),
        [](const PinSetting& a, const PinSetting& b) { return a.position < b.position; });
    if (options.start) {
        schedule_.addStart(0);
    }
    // Needs settings_ complete, since a pin set at sample 0 gets no initial value.
    if (options.initialValues) {
        addInitialValues();
    }
    for (const PinSetting& setting : settings_) {
        schedule_.addPinValue(setting.position, setting.pin->id, setting.bytes);
    }
    // Every file the options name is opened, or refused, before any of the module's code runs.
    if (!options.input.empty()) {
        const auto inputs = static_cast<std::size_t>(std::count_if(
            description_->pins.begin(), description_->pins.end(), [](const PinDescription& pin) {
                return pin.isAudio() && pin.direction == PinDirection::In;
            }));
        if (inputs == 0) {
            throw UsageError("plugin \"" + description_->id + "\" has no audio input for --input");
        }
        input_ = openInputSource(options.input, options.sampleRate, options.seed, inputs);
    }
    // From here on the module's own code can run, so checks of the options belong above this line.
    loaded_.emplace(options.modulePath);
    host_->setCountdown(options.countdown);
    // A block size of 0, the option's default, is told to the host as 1; BlockHost gets the 0
    // itself.
    host_->setTiming(options.sampleRate, std::max(options.blockSize, 1));
    plugin_ = std::make_unique<HostedPlugin>(loaded_->factory(), *host_, description_->id,
                                             Attachment::ByFactory);
    blocks_ = std::make_unique<BlockHost>(*plugin_, *host_, *description_, options.blockSize);
    // The block host gets a plain pointer; the session keeps ownership of the source.
    if (input_) {
        blocks_->setInputSource(input_.get());
    }
    // The pin ids are taken in the order of the block host's inputs, because the watch pairs
    // samples with pins by position alone.
    if (options.inputNotices && !blocks_->inputs().empty()) {
        std::vector<std::int32_t> inputPins;
        for (const AudioBuffer& input : blocks_->inputs()) {
            inputPins.push_back(input.pin->id);
        }
        watch_ = std::make_unique<InputStreamingWatch>(inputPins);
    }
}

void PluginSession::addInitialValues() {
    for (const PinDescription& pin : description_->pins) {
        // Only a setting at sample 0 replaces the initial value: a pin set at sample 480 alone
        // still starts from its initial value. Comparing addresses is enough, as both pointers
        // lead into the same description.
        const bool setAtStart =
            std::any_of(settings_.begin(), settings_.end(), [&](const PinSetting& setting) {
                return setting.pin == &pin && setting.position == 0;
            });
        if (!takesPinValue(pin) || setAtStart) {
            continue;
        }
        PinValue value = initialPinValue(pin);
        PinSetting initial;
        initial.pin = &pin;
        initial.bytes = std::move(value.bytes);
        initial.shown = pin.name + "=" + value.shown;
        schedule_.addPinValue(0, pin.id, initial.bytes);
        // The position stays at its default of 0, which is what lets settingOf find this value
        // again. The move comes last because the schedule call above still reads the bytes.
        initialValues_.push_back(std::move(initial));
    }
}

PluginSession::~PluginSession() {
    // The block host was built on the plugin, so it goes first. The module is unloaded only
    // afterwards, when the members are destroyed. After release() both pointers are already null
    // and nothing happens here.
    blocks_.reset();
    plugin_.reset();
}

EventList PluginSession::events(std::int64_t blockStart, std::int32_t length) {
    EventList scheduled = schedule_.block(blockStart, length);
    // Without a watch the inputs are not filled here.
    if (!watch_) {
        return scheduled;
    }
    // The watch compares with the last sample of the block before, so a block skipped or asked for
    // twice would give wrong notices.
    return withStreamingNotices(scheduled,
                                watch_->observe(blocks_->fillInputsAhead(length), length));
}

const PinSetting* PluginSession::settingOf(const QxEventRecord& record,
                                           std::int64_t blockStart) const {
    // Settings from the command line are searched before initial values, and the first match is
    // returned; equal settings for one pin and sample all lead to the earliest.
    for (const auto* list : {&settings_, &initialValues_}) {
        for (const PinSetting& setting : *list) {
            if (matches(setting, record, blockStart)) {
                return &setting;
            }
        }
    }
    return nullptr;
}

bool PluginSession::matches(const PinSetting& setting, const QxEventRecord& record,
                            std::int64_t blockStart) {
    // Offsets count from the block's start: an event at offset 10 of the block at 512 belongs to a
    // setting at 522. The sizes are compared before memcmp, which reads that many bytes from both
    // sides.
    return record.eventType == QX_EVENT_PIN_VALUE && setting.pin->id == record.pinId &&
           setting.position == blockStart + record.sampleOffset &&
           setting.bytes.size() == static_cast<std::size_t>(record.size) &&
           std::memcmp(setting.bytes.data(),
                       record.externalData != nullptr ? record.externalData : record.inlineData,
                       setting.bytes.size()) == 0;
}

std::int32_t PluginSession::release() {
    // Same order as in the destructor. Afterwards blocks() and plugin() have nothing to refer to,
    // and a second release() must not follow.
    blocks_.reset();
    const std::int32_t count = plugin_->release();
    plugin_.reset();
    return count;
}

} // namespace qxhost
