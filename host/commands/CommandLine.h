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
std::uint64_t parseSeed(const std::string& text);
double parseSeconds(const std::string& text, const std::string& name);

// Exit statuses of the tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

} // namespace qxhost
