#pragma once
// Fixtures that load the built module as a host does and talk to it only through
// MP_GetFactory and the interface pointers it hands out.

#include "EventList.h"
#include "InterfaceIdentifiers.h"
#include "ModuleLoader.h"
#include "NanfallFacts.h"
#include "RecordingHost.h"
#include "SampleBuffer.h"
#include "qx/MpFactoryInterfaces.h"
#include "qx/MpPluginInterfaces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qx::test {

// The module file built alongside these tests.
inline std::string builtModulePath() {
    return QX_BUILT_MODULE_PATH;
}

// One counted reference to an interface, released when dropped.
template <class Interface> class Ref {
public:
    Ref() = default;
    explicit Ref(IMpUnknown* adopted) noexcept : pointer(static_cast<Interface*>(adopted)) {}
    ~Ref() { reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&&) = delete;
    Ref& operator=(Ref&&) = delete;

    Interface* get() const noexcept { return pointer; }
    Interface* operator->() const noexcept { return pointer; }
    // Drops the reference; the count the object reported, or -1 when none was held.
    std::int32_t reset() noexcept {
        Interface* const held = pointer;
        pointer = nullptr;
        return held != nullptr ? held->release() : -1;
    }
    void adopt(IMpUnknown* adopted) noexcept {
        reset();
        pointer = static_cast<Interface*>(adopted);
    }

private:
    Interface* pointer = nullptr;
};

// Loads the module and fetches its factory.
class ModuleFixture : public testing::Test {
protected:
    void SetUp() override {
        module.emplace(builtModulePath());
        ASSERT_TRUE(module->loaded()) << module->error();
        const auto getFactory = module->function<GetFactoryFn>(kGetFactoryName);
        ASSERT_NE(getFactory, nullptr);
        void* slot = nullptr;
        ASSERT_EQ(getFactory(&slot), ResultOk);
        factory = static_cast<IMpFactory2*>(static_cast<IMpUnknown*>(slot));
        ASSERT_NE(factory, nullptr);
    }

    // A new Nanfall from instantiate, attached to host unless that is null; null, with the
    // failure reported, when the factory does not deliver one.
    IMpUnknown* instantiateNanfall(RecordingHost* host) {
        IMpUnknown* created = nullptr;
        EXPECT_EQ(factory->instantiate(kNanfallId, kNanfallSubType,
                                       host != nullptr ? host->asUnknown() : nullptr, &created),
                  ResultOk);
        EXPECT_NE(created, nullptr);
        return created;
    }

    // Unloaded last, after every object of the module is gone.
    std::optional<LoadedModule> module;
    IMpFactory2* factory = nullptr;
};

// The host's calls in one block: the start announcement, the countdown refill and the
// not-streaming report of the output pin, and the sleep request.
inline std::string streamingCall(std::int32_t position, bool streaming) {
    return "setPinStreaming(" + std::to_string(position) + ", " + std::to_string(kOutputPin) +
           ", " + (streaming ? "1" : "0") + ")";
}
inline const std::string kFillCall = "fillSleepCountdown";
inline const std::string kSleepCall = "requestSleep";

// Names a parameterised test after its case's name field.
struct ByCaseName {
    template <class Case> std::string operator()(const testing::TestParamInfo<Case>& c) const {
        return c.param.name;
    }
};

inline constexpr std::int32_t kBlockLength = 16;

// A Nanfall created through the factory with a recording host attached and a canaried
// buffer of kBlockLength samples on its output pin. The host's log starts empty.
class PluginFixture : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        plugin.adopt(instantiateNanfall(&host));
        ASSERT_NE(plugin.get(), nullptr);
        ASSERT_EQ(plugin->setBuffer(kOutputPin, buffer.block()), ResultOk);
        host.clear();
    }

    // One block of kBlockLength samples with a fresh marker in the buffer; returns the host
    // calls the block made.
    std::vector<std::string> processBlock(const EventList& events) {
        return processBlock(kBlockLength, events.head());
    }
    std::vector<std::string> processBlock(std::int32_t length = kBlockLength,
                                          const MpEventRecord* events = nullptr) {
        buffer.reset();
        host.clear();
        plugin->process(length, events);
        return host.trace();
    }

    // The first block of the worked trace: the start event and a Mode value at offset 0.
    std::vector<std::string> processFirstBlock(std::int32_t mode, std::int32_t countdown) {
        host.setSleepCountdown(countdown);
        EventList events;
        events.start(0).pinValue(0, kModePin, mode);
        return processBlock(events);
    }

    RecordingHost host;
    SampleBuffer buffer{kBlockLength};
    Ref<IMpPlugin2> plugin;
};

template <class Param>
class PluginFixtureWithParam : public PluginFixture, public testing::WithParamInterface<Param> {};

} // namespace qx::test
