#pragma once
// What run and render share: the options that choose a plugin, its events and its inputs, and a
// plugin created, attached, given its buffers and fed its inputs.

#include "description/Description.h"
#include "hosting/BlockHost.h"
#include "hosting/EventList.h"
#include "hosting/EventSchedule.h"
#include "hosting/HostServices.h"
#include "hosting/HostedPlugin.h"
#include "hosting/InputStreamingWatch.h"
#include "hosting/LoadedModule.h"
#include "hosting/PinSetting.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qxhost {

// The module's description, read from its file; throws HostError with the reason when there is
// none.
ModuleDescription describeModule(const std::string& path);

struct SessionOptions {
    std::string modulePath;
    std::string pluginId; // empty: the description's first plugin
    std::vector<std::string> assignments;
    bool start = true;
    // Each input control pin without a --set at sample 0 gets its initial value there.
    bool initialValues = true;
    // Each audio input is told when its signal stops and streams again (InputStreamingWatch).
    bool inputNotices = true;
    std::int32_t blockSize = 0;
    std::int32_t countdown = 0;
    std::int32_t sampleRate = kDefaultSampleRate;
    std::string input; // what --input names; empty for silence
    std::uint64_t seed = kDefaultSeed;
    std::int64_t runLength = 0; // samples; a --set at or past it is refused (0: not checked)

    static constexpr std::int32_t kDefaultSampleRate = 48000;
    // Bounds that keep a block's buffers and a file's rate within what memory and WAV hold.
    static constexpr std::int32_t kLargestBlock = 1 << 20;
    static constexpr std::int32_t kHighestSampleRate = 768000;
    static constexpr std::uint64_t kDefaultSeed = 1;
};

class PluginSession {
public:
    explicit PluginSession(const SessionOptions& options);
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;
    PluginSession(PluginSession&&) = delete;
    PluginSession& operator=(PluginSession&&) = delete;
    ~PluginSession();

    const PluginDescription& description() const { return *description_; }
    const std::vector<PinSetting>& settings() const { return settings_; }
    HostServices& host() { return *host_; }
    BlockHost& blocks() { return *blocks_; }
    HostedPlugin& plugin() { return *plugin_; }
    // The events of the block that begins at sample blockStart of the run: the start event at
    // sample 0, when asked for, then the pin values at their positions, and the audio inputs'
    // streaming notices. Fills the inputs for the block, so it is asked once for each block,
    // in order, right before the block runs.
    EventList events(std::int64_t blockStart, std::int32_t length);
    // The initial values sent at sample 0, one per input control pin that --set leaves alone.
    const std::vector<PinSetting>& initialValues() const { return initialValues_; }
    // The setting behind a pin value event of the block that begins at blockStart, or null.
    const PinSetting* settingOf(const QxEventRecord& record, std::int64_t blockStart) const;
    // Ends the plugin's life now; returns what its last release answered.
    std::int32_t release();

private:
    void addInitialValues();
    static bool matches(const PinSetting& setting, const QxEventRecord& record,
                        std::int64_t blockStart);

    SessionOptions options_;
    ModuleDescription module_;
    const PluginDescription* description_ = nullptr;
    std::vector<PinSetting> settings_; // in the order of their positions
    std::vector<PinSetting> initialValues_;
    EventSchedule schedule_;
    std::unique_ptr<HostServices> host_;
    std::optional<LoadedModule> loaded_; // loaded once every option has been checked
    std::unique_ptr<HostedPlugin> plugin_;
    std::unique_ptr<InputSource> input_;
    std::unique_ptr<BlockHost> blocks_;
    std::unique_ptr<InputStreamingWatch> watch_;
};

} // namespace qxhost
