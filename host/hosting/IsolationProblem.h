#pragma once
// What makes an isolated run's result untrustworthy, in the words a verdict line uses, so that
// every command that isolates a module says it the same way.

#include "platform/Platform.h"

#include <string>

namespace qxhost {

// Empty when the body returned intact, everything it started was ended and its process printed
// nothing; otherwise why the result cannot stand ("crashed: ...", "hung: ...",
// "printed something unexpected: ...").
std::string isolationProblem(const platform::IsolatedOutcome& outcome);

} // namespace qxhost
