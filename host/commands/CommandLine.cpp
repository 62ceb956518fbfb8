/*
 * Turns the text of command-line options into checked values for the commands' parsers.
 * optionValue moves the caller's index onto the value, so the parsing loop carries on behind it.
 * The number parsers take that text whole or throw UsageError with a message that names the option
 * and quotes the text.
 */
#include "commands/CommandLine.h"

#include "HostError.h"

#include <charconv>
#include <cmath>

namespace qxhost {

std::string optionValue(const Arguments& args, std::size_t& i) {
    // An argument that follows is taken as the value even when it starts with a dash; only the end
    // of the list counts as none.
    if (i + 1 >= args.size()) {
        throw UsageError(args[i] + " needs a value");
    }
    return args[++i];
}

std::int32_t parseCount(const std::string& text, const std::string& name, std::int32_t minimum) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that does not fit: "12x" yields 12 with stop at the
    // x, so stop != end refuses it.
    if (error != std::errc() || stop != end || text.empty() || value < minimum) {
        throw UsageError(name + " wants a whole number of at least " + std::to_string(minimum) +
                         ", not \"" + text + "\"");
    }
    return value;
}

std::int32_t parseCount(const std::string& text, const std::string& name, std::int32_t minimum,
                        std::int32_t maximum) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || text.empty() || value < minimum || value > maximum) {
        throw UsageError(name + " wants a whole number from " + std::to_string(minimum) + " to " +
                         std::to_string(maximum) + ", not \"" + text + "\"");
    }
    return value;
}

std::int32_t parseTimeoutSeconds(const std::string& text) {
    return parseCount(text, "--timeout", 1, kLongestTimeoutSeconds);
}

std::uint64_t parseSeed(const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // For an unsigned type from_chars takes no minus sign, so "-1" is refused rather than wrapped.
    if (error != std::errc() || stop != end || text.empty()) {
        throw UsageError("--seed wants a whole number, not \"" + text + "\"");
    }
    return value;
}

double parseSeconds(const std::string& text, const std::string& name) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars reads "inf" and "nan" as numbers, and nan <= 0.0 is false, so isfinite has to
    // refuse them.
    if (error != std::errc() || stop != end || text.empty() || !std::isfinite(value) ||
        value <= 0.0) {
        throw UsageError(name + " wants a positive number, not \"" + text + "\"");
    }
    return value;
}

} // namespace qxhost
