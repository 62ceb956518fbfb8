#pragma once
// The one message an isolated child hands back to the tool: the body's text in a frame that
// carries a mark, the run's own token, the length and a checksum. The tool accepts the channel
// only when it holds exactly one such frame, so bytes a module wrote to a descriptor or handle
// it happened to inherit can never pass for a result.

#include <cstdint>
#include <optional>
#include <string>

namespace qxhost::platform {

// A token that differs between runs of the tool and between isolated calls.
std::uint64_t freshFrameToken() noexcept;

std::string frameResult(std::uint64_t token, const std::string& payload);

// The payload when channel holds exactly one frame for token; nothing otherwise.
std::optional<std::string> unframeResult(std::uint64_t token, const std::string& channel);

struct IsolatedOutcome;
// How a child that exited with status 0 ended, judged by its result channel: Returned with
// the payload, ExitedEarly when the channel is empty, Garbled when it holds anything else.
void judgeResultChannel(std::uint64_t token, const std::string& channel, IsolatedOutcome& outcome);

// The status a child ends with when it could not write its result back.
inline constexpr int kResultUnwrittenStatus = 125;
// The status abort() ends a process with on Windows.
inline constexpr int kWindowsAbortStatus = 3;

// How a child's exit status reads in a verdict: the number, and what it means where the tool
// knows (never a bare code of the tool's own).
std::string exitStatusText(unsigned long status, bool windows);

} // namespace qxhost::platform
