/*
 * Matches one command-line argument at a time against the shared options and stores what it finds
 * in the caller's SessionOptions. The caller's loop owns the index: options with a value hand it
 * to optionValue to fetch that value. A false return leaves the options untouched, so the caller
 * can try its own options or refuse the argument.
 */
#include "commands/SessionArguments.h"

#include "HostError.h"

namespace qxhost {

bool takeSessionOption(SessionOptions& options, const Arguments& args, std::size_t& i) {
    const std::string& arg = args[i];
    if (arg == "--plugin") {
        options.pluginId = optionValue(args, i);
    } else if (arg == "--set") {
        // Repeated assignments add up in command-line order, while for the other options the last
        // one given wins.
        options.assignments.push_back(optionValue(args, i));
    } else if (arg == "--start") {
        options.start = true;
    } else if (arg == "--no-start") {
        options.start = false;
    } else if (arg == "--no-initial-values") {
        options.initialValues = false;
    } else if (arg == "--no-input-notices") {
        options.inputNotices = false;
    } else if (arg == "--block") {
        options.blockSize =
            parseCount(optionValue(args, i), "--block", 1, SessionOptions::kLargestBlock);
    } else if (arg == "--countdown") {
        options.countdown = parseCount(optionValue(args, i), "--countdown", 0);
    } else if (arg == "--rate") {
        options.sampleRate =
            parseCount(optionValue(args, i), "--rate", 1, SessionOptions::kHighestSampleRate);
    } else if (arg == "--input") {
        options.input = optionValue(args, i);
        if (options.input.empty()) {
            throw UsageError("--input wants sine:FREQ, noise, impulse or a WAV file");
        }
    } else if (arg == "--seed") {
        // Only the first bare word becomes the module path; a second one falls through to false.
        options.seed = parseSeed(optionValue(args, i));
    } else if (!arg.starts_with("-") && options.modulePath.empty()) {
        options.modulePath = arg;
    } else {
        return false;
    }
    return true;
}

} // namespace qxhost
