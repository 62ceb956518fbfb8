#pragma once
// The tool's error types, in one place every room may use: a failure of the tool's own work (a
// module that cannot be loaded, a file it cannot write, a bad command line); the subcommands
// report it and end with a failure status.

#include <stdexcept>

namespace qxhost {

class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A command line the tool cannot follow.
class UsageError : public HostError {
public:
    using HostError::HostError;
};

} // namespace qxhost
