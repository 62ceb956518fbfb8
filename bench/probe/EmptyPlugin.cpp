// The floor of every per-block figure: a plugin on no framework at all, whose process returns
// at once. What a host pays to call it is what no plugin can go below.

#include "MpFactory.h"
#include "qx/MpPluginInterfaces.h"

#include <cstdint>

namespace {

class EmptyPlugin final : public qx::IMpPlugin2 {
public:
    EmptyPlugin() = default;

    qx::MpResult queryInterface(const qx::MpGuid* iid, void** out) noexcept override {
        *out = nullptr;
        if (*iid == qx::kIidPlugin2 || *iid == qx::kIidUnknown) {
            *out = static_cast<qx::IMpPlugin2*>(this);
            addRef();
            return qx::ResultOk;
        }
        return qx::ResultUnavailable;
    }
    std::int32_t addRef() noexcept override { return ++references; }
    std::int32_t release() noexcept override {
        const std::int32_t left = --references;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    qx::MpResult setHost(qx::IMpUnknown* /*host*/) noexcept override { return qx::ResultOk; }
    qx::MpResult prepare(const void* /*context*/) noexcept override { return qx::ResultOk; }
    qx::MpResult setBuffer(std::int32_t /*pinId*/, float* /*buffer*/) noexcept override {
        return qx::ResultOk;
    }
    void process(std::int32_t /*sampleCount*/,
                 const qx::MpEventRecord* /*events*/) noexcept override {}
    std::int32_t pairedEntry(std::int32_t /*selector*/, std::int32_t /*index*/,
                             std::intptr_t /*value*/, void* /*data*/) noexcept override {
        return 0;
    }

private:
    ~EmptyPlugin() = default;
    std::int32_t references = 1;
};

qx::IMpUnknown* createEmptyPlugin() {
    return new EmptyPlugin();
}

const qx::MpPluginRegistration emptyPlugin(0, u"QX Probe Empty", &createEmptyPlugin);

} // namespace
