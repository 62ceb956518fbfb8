#pragma once
// Which piece of work a challenge's child process does. Where the child is a fork of the tool,
// it simply runs the body it was given. On Windows the child is a new run of the tool, and
// what it must do depends on how the tool's earlier children ended (a crash sends the rest of
// a plugin's stimuli to fresh children), which that new run cannot know: so the tool leaves
// the job in the child's environment, and the child runs that job and nothing else.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qxhost::challenge {

struct ChildJob {
    enum class Kind { Source, Plugin };
    Kind kind = Kind::Plugin;
    std::size_t plugin = 0;           // the index of the plugin in the module's description
    std::vector<std::size_t> stimuli; // indices into the run's stimuli
};

// Leaves job for the next child to start; where children are forks, nothing.
void announceJob(const ChildJob& job);

// In a child that is a new run of the tool, the job the tool left for it; nothing in the tool
// itself. The first call decides, before any announceJob of this run.
std::optional<ChildJob> inheritedJob();

} // namespace qxhost::challenge
