/*
 * Builds a shell command from a program and its arguments, runs it through popen and collects all
 * it prints before taking its exit status. Each word is quoted on its own, so paths and pin values
 * reach the program unchanged. The remaining functions make paths from build-time definitions and
 * pick lines out of the output.
 */
#include "QxhostProcess.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <sys/wait.h>

namespace qxtest {

namespace {

// Inside single quotes the shell leaves everything but the quote itself alone, so it's becomes
// 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

} // namespace

Outcome runProgram(const std::string& program, const std::vector<std::string>& args) {
    std::string command = quoted(program);
    for (const std::string& arg : args) {
        command += ' ';
        command += quoted(arg);
    }
    command += " 2>&1";
    Outcome outcome;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return outcome;
    }
    std::array<char, 4096> chunk{};
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
        outcome.output.append(chunk.data(), got);
    }
    const int status = ::pclose(pipe);
    // A shell ended by a signal has no exit status and gives -1.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

Outcome runQxhost(const std::vector<std::string>& args) {
    return runProgram(QXHOST_PATH, args);
}

std::string nanfallModule() {
    return QX_NANFALL_MODULE;
}

std::string fixture(const std::string& name) {
    return std::string(QX_FIXTURE_DIR) + "/" + name + ".qxd";
}

std::string workFile(const std::string& name) {
    return std::string(QX_WORK_DIR) + "/" + name;
}

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

} // namespace qxtest
