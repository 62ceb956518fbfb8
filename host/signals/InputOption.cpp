/*
 * Interprets the --input option, either as a generated signal or as the path of a WAV file.
 * inputFilePath answers only whether a file is meant, and openInputSource builds the source. Both
 * test the same reserved words, so a new signal name has to be added to both.
 */
#include "signals/InputOption.h"

#include "HostError.h"
#include "platform/Platform.h"
#include "signals/SignalInput.h"
#include "signals/WavInput.h"

#include <charconv>
#include <cmath>

namespace qxhost {

namespace {

constexpr std::string_view kSinePrefix = "sine:";

// Expects an option that already starts with kSinePrefix.
double sineFrequency(const std::string& option, std::int32_t sampleRate) {
    const std::string text = option.substr(kSinePrefix.size());
    double frequency = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, frequency);
    const double nyquist = sampleRate / 2.0;
    // from_chars also reads "inf" and "nan", and a NaN would slip through both range comparisons,
    // hence isfinite. Comparing stop with end refuses trailing text such as "440Hz". At a rate of
    // 48000, 23999.5 passes and 24000 does not.
    if (error != std::errc() || stop != end || text.empty() || !std::isfinite(frequency) ||
        frequency <= 0.0 || frequency >= nyquist) {
        throw UsageError("--input sine:FREQ wants a frequency in Hz above 0 and below half the "
                         "rate (" +
                         std::to_string(static_cast<std::int64_t>(nyquist)) + "), not \"" + text +
                         "\"");
    }
    return frequency;
}

} // namespace

std::optional<std::string> inputFilePath(const std::string& option) {
    // An empty option is no path either; openInputSource is where it becomes an error.
    if (option.empty() || option.starts_with(kSinePrefix) || option == "noise" ||
        option == "impulse") {
        return std::nullopt;
    }
    return option;
}

std::unique_ptr<InputSource> openInputSource(const std::string& option, std::int32_t sampleRate,
                                             std::uint64_t seed, std::size_t inputCount) {
    if (option.starts_with(kSinePrefix)) {
        return std::make_unique<SignalInput>(
            std::make_unique<SineSignal>(sineFrequency(option, sampleRate), sampleRate));
    }
    if (option == "noise") {
        return std::make_unique<SignalInput>(std::make_unique<NoiseSignal>(seed));
    }
    if (option == "impulse") {
        return std::make_unique<SignalInput>(std::make_unique<ImpulseSignal>());
    }
    if (option.empty()) {
        throw UsageError("--input wants sine:FREQ, noise, impulse or a WAV file");
    }
    // Reached only by options that match no signal, so a file called noise needs a path such as
    // "./noise". The check runs before WavInput is given the path.
    if (auto refused = platform::notARegularFile(option, "a WAV file")) {
        throw HostError("--input: " + *refused);
    }
    return std::make_unique<WavInput>(option, sampleRate, inputCount);
}

} // namespace qxhost
