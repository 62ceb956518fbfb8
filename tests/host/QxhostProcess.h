#pragma once
// Runs the built qxhost as a user would and hands back its exit status and what it printed.

#include <string>
#include <vector>

namespace qxtest {

struct Outcome {
    int status = -1;    // the exit status, or -1 when the tool did not exit normally
    std::string output; // standard output and standard error together
};

Outcome runQxhost(const std::vector<std::string>& args);
// Runs another program the same way.
Outcome runProgram(const std::string& program, const std::vector<std::string>& args);

std::string nanfallModule();
std::string fixture(const std::string& name); // the built fixture module <name>.qxd
std::string workFile(const std::string& name);

// The lines of text that start with prefix.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix);

} // namespace qxtest
