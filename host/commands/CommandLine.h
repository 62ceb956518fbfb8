#pragma once
// The pieces every subcommand's argument parsing shares.

#include <cstdint>
#include <string>
#include <vector>

namespace qxhost {

using Arguments = std::vector<std::string>;

// The value after option args[i]; advances i. Throws HostError when there is none.
std::string optionValue(const Arguments& args, std::size_t& i);
// A whole number of at least minimum, for option name. Throws HostError otherwise.
std::int32_t parseCount(const std::string& text, const std::string& name, std::int32_t minimum);
// The same, of at most maximum.
std::int32_t parseCount(const std::string& text, const std::string& name, std::int32_t minimum,
                        std::int32_t maximum);
// The value of --timeout: whole seconds, from 1 to kLongestTimeoutSeconds.
std::int32_t parseTimeoutSeconds(const std::string& text);
std::uint64_t parseSeed(const std::string& text);
double parseSeconds(const std::string& text, const std::string& name);

// Exit statuses of the tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The longest limit an isolated run may be given: a day, far below where a count of
// milliseconds stops fitting the platforms' waits.
inline constexpr std::int32_t kLongestTimeoutSeconds = 86400;

} // namespace qxhost
