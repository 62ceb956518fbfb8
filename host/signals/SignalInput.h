#pragma once
// One signal fed to every audio input alike.

#include "hosting/InputSource.h"
#include "signals/Signal.h"

#include <memory>

namespace qxhost {

class SignalInput final : public InputSource {
public:
    explicit SignalInput(std::unique_ptr<Signal> signal) : signal_(std::move(signal)) {}
    void next(std::span<const std::span<float>> inputs, std::int32_t frames) override;

private:
    std::unique_ptr<Signal> signal_;
};

} // namespace qxhost
