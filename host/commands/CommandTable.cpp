/*
 * Keeps one table of the tool's commands, with their operands, summaries, options and handlers,
 * and derives from it both the usage texts and the check for unknown options. toolUsage and
 * commandUsage lay out the rows through synopsis and wrapped, which break lines at one shared
 * width. asksForHelp and refuseUnknownOptions walk a command's arguments through anyOptionPlace,
 * which looks options up in the row to tell which arguments are values. An option added to a
 * command's parser therefore needs its row here too, or refuseUnknownOptions throws on it.
 */
#include "commands/CommandTable.h"

#include "HostError.h"
#include "commands/Commands.h"

#include <algorithm>

namespace qxhost {

namespace {

// Where the usage text wraps, and how far its continued lines and its option texts stand in.
constexpr std::size_t kUsageWidth = 96;
constexpr std::size_t kContinuedIndent = 8;
constexpr std::size_t kOptionColumn = 30;

// first is taken by value and extended, so the shared options come before the command's own, and
// the usage texts list them in that order.
std::vector<OptionUsage> joined(std::vector<OptionUsage> first,
                                const std::vector<OptionUsage>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// What run and render both take: the plugin, its events and its inputs.
std::vector<OptionUsage> sessionOptions() {
    // A row gives name, alias, value placeholder and help text, then whether the option may repeat
    // and whether it is required. A null placeholder marks a flag, and anyOptionPlace relies on
    // it: a flag given a placeholder would make it pass over the argument that follows.
    return {
        {"--plugin", nullptr, "ID", "the plugin to host (default: the module's first)"},
        {"--set", nullptr, "PIN=VALUE[@SAMPLE]",
         "give an input pin VALUE at sample 0, or at SAMPLE of the run", true},
        {"--start", nullptr, nullptr, "send the start event in the first block (the default)"},
        {"--no-start", nullptr, nullptr, "send no start event"},
        {"--no-initial-values", nullptr, nullptr,
         "send no first value to the input control pins that no --set gives one at sample 0"},
        {"--no-input-notices", nullptr, nullptr,
         "tell no audio input when its signal stops or streams again"},
        {"--block", nullptr, "N", "samples in a block"},
        {"--countdown", nullptr, "K", "the sleep countdown the host hands the plugin"},
        {"--rate", nullptr, "R", "sample rate in Hz"},
        {"--input", nullptr, "SOURCE",
         "what every audio input holds: a WAV file, sine:FREQ, noise or impulse (default: "
         "silence)"},
        {"--seed", nullptr, "S", "seed of the noise input"},
    };
}

std::vector<CommandUsage> makeTable() {
    return {
        {"info",
         "MODULE",
         "the module's description and build information",
         {
             {"--no-load", nullptr, nullptr, "only what the file says: the module is not loaded"},
             {"--timeout", nullptr, "SECONDS",
              "time limit of the process that reads the build information"},
         },
         infoCommand},
        {"run", "MODULE", "drive the plugin block by block and show each call",
         joined(sessionOptions(), {{"--blocks", nullptr, "B", "blocks to run"}}), runCommand},
        {"render", "MODULE", "write the plugin's output as a 32-bit float WAV",
         joined(sessionOptions(),
                {
                    {"--seconds", nullptr, "S", "length of the file", false, true},
                    {"-o", "--output", "FILE.wav", "the file to write", false, true},
                    {"--timeout", nullptr, "SECONDS", "time limit of the run's process"},
                }),
         renderCommand},
        {"validate",
         "MODULE",
         "check that the module keeps the binary contract",
         {
             {"--seed", nullptr, "S", "seed of the random blocks, events and input noise"},
             {"--filter", nullptr, "TEXT", "only the checks whose name holds TEXT"},
             {"--case", nullptr, "CASE",
              "a check with cases tries only CASE, as a failure's repeat line names it"},
             {"--only-failed", nullptr, nullptr, "show only the checks that fail"},
             {"--strict-finite", nullptr, nullptr,
              "non-finite output of a Diagnostic plugin fails rather than being a note"},
             {"--trace", nullptr, nullptr, "show each call the checks make"},
             {"--timeout", nullptr, "SECONDS", "time limit of each check's process"},
             {"--json", nullptr, "FILE", "write the verdicts to FILE as JSON"},
         },
         validateCommand},
        {"list-checks", "", "the checks that validate runs", {}, listChecksCommand},
        {"challenge",
         "MODULE",
         "feed each audio input NaN, infinities, subnormals and other special values and see "
         "how the plugin copes",
         {
             {"--plugin", nullptr, "ID", "challenge only this plugin"},
             {"--source", nullptr, "MODULE",
              "the Nanfall module whose output the nan, +inf, -inf and zero stimuli are"},
             {"--stimulus", nullptr, "NAME", "only this stimulus (default: all of them)", true},
             {"--set", nullptr, "PIN=VALUE[@SAMPLE]",
              "give an input pin VALUE at sample 0, or at SAMPLE of each run", true},
             {"--rate", nullptr, "R", "sample rate in Hz"},
             {"--block", nullptr, "N", "samples in a block"},
             {"--seed", nullptr, "S", "seed of the clean noise"},
             {"--tail", nullptr, "SECONDS",
              "longest tail after the stimulus while the plugin converges on its twin"},
             {"--timeout", nullptr, "SECONDS",
              "time limit of each child process (a plugin's stimuli together, or one)"},
             {"--json", nullptr, "FILE", "write the results to FILE as JSON"},
             {"--plot", nullptr, "FILE.svg", "draw the outputs into FILE.svg"},
             {"--strict", nullptr, nullptr,
              "fail on stuck, converging, overflow, unobserved, slow or input writes as well"},
         },
         challengeCommand},
    };
}

// The brackets close before the dots are added, so --set becomes [--set PIN=VALUE[@SAMPLE]]...
// while the required -o stays bare as -o FILE.wav. The alias is left out here; commandUsage shows
// it.
std::string optionSynopsis(const OptionUsage& option) {
    std::string text = option.name;
    if (option.value != nullptr) {
        text += ' ';
        text += option.value;
    }
    if (!option.required) {
        text = '[' + text + ']';
    }
    if (option.repeatable) {
        text += "...";
    }
    return text;
}

// "qxhost NAME OPERANDS [OPTION]...", wrapped at the usage width.
std::string synopsis(const CommandUsage& command, std::size_t indent) {
    std::string text(indent, ' ');
    text += "qxhost ";
    text += command.name;
    // operands is dereferenced, so a command that takes none, such as list-checks, holds an empty
    // string and not null.
    if (*command.operands != '\0') {
        text += ' ';
        text += command.operands;
    }
    std::size_t lineStart = 0;
    for (const OptionUsage& option : command.options) {
        const std::string word = optionSynopsis(option);
        // text.size() - lineStart is the length of the current line, and the 1 is the space before
        // the word. With 90 characters on the line, a word of 5 makes 96 and stays, while one of 6
        // moves down. An option and its value are one word here, so they are never parted.
        if (text.size() - lineStart + 1 + word.size() > kUsageWidth) {
            text += '\n';
            lineStart = text.size();
            // Added after lineStart is set, so the indent counts towards the new line's width.
            text += std::string(indent + kContinuedIndent, ' ');
            text += word;
        } else {
            text += ' ';
            text += word;
        }
    }
    return text + '\n';
}

// text from column `column` of a line that already holds `used` characters, its words carried
// onto new lines, as far in, where they would pass the usage width.
std::string wrapped(const std::string& text, std::size_t used, std::size_t column) {
    // Past the column already, the text follows after one space; at the start of a line, at once.
    const std::size_t gap = used < column ? column - used : (used > 0 ? 1 : 0);
    // With column 30, 10 used characters get a gap of 20, and 35 used get a single space.
    std::string out(gap, ' ');
    std::size_t lineLength = used + gap;
    bool lineStart = true;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        end = end == std::string::npos ? text.size() : end;
        const std::size_t length = end - start;
        // The first word after the gap or a break is placed whatever its length, since breaking
        // before it would only leave a blank line.
        if (!lineStart && lineLength + 1 + length > kUsageWidth) {
            out += '\n' + std::string(column, ' ');
            lineLength = column;
            lineStart = true;
        }
        if (!lineStart) {
            out += ' ';
            ++lineLength;
        }
        out.append(text, start, length);
        lineLength += length;
        lineStart = false;
        // After the last word end is text.size(), so start lands past it and the loop ends.
        start = end + 1;
    }
    return out + '\n';
}

const OptionUsage* findOption(const CommandUsage& command, const std::string& arg) {
    const auto found =
        std::find_if(command.options.begin(), command.options.end(), [&arg](const auto& option) {
            // The alias is tested for null first, because comparing a string with a null pointer
            // is undefined. The match is exact, so "--seed=5" does not find --seed.
            return arg == option.name || (option.alias != nullptr && arg == option.alias);
        });
    return found == command.options.end() ? nullptr : &*found;
}

} // namespace

// The table is built on the first call and not changed afterwards, so the row pointers that
// findCommand returns, and the option pointers taken from those rows, stay valid.
const std::vector<CommandUsage>& commandTable() {
    static const std::vector<CommandUsage> table = makeTable();
    return table;
}

// Returns null when no row has exactly this name.
const CommandUsage* findCommand(std::string_view name) {
    const auto& table = commandTable();
    const auto found = std::find_if(table.begin(), table.end(),
                                    [name](const CommandUsage& row) { return name == row.name; });
    return found == table.end() ? nullptr : &*found;
}

std::string toolUsage() {
    std::string text =
        "usage: qxhost COMMAND ...   (qxhost COMMAND --help: what each option does)\n"
        "  qxhost --version                  the tool's version and commit\n";
    for (const CommandUsage& command : commandTable()) {
        text += synopsis(command, 2);
        // With nothing used yet, the gap is the whole column, so the summary starts 10 characters
        // in, level with the synopsis's continued lines.
        text += wrapped(command.summary, 0, 2 + kContinuedIndent);
    }
    return text;
}

std::string commandUsage(const CommandUsage& command) {
    std::string text = "usage:\n" + synopsis(command, 2) + "\n" + wrapped(command.summary, 0, 0);
    if (!command.options.empty()) {
        text += "\noptions:\n";
    }
    for (const OptionUsage& option : command.options) {
        std::string names = "  ";
        names += option.name;
        if (option.alias != nullptr) {
            names += ", ";
            names += option.alias;
        }
        if (option.value != nullptr) {
            names += ' ';
            names += option.value;
        }
        std::string help = option.help;
        if (option.repeatable) {
            help += " (may be given more than once)";
        }
        // "  --seed S" is 10 characters long, so wrapped pads it by 20 to bring the help text to
        // column 30; further lines of the help start there as well.
        text += names + wrapped(help, names.size(), kOptionColumn);
    }
    return text;
}

namespace {

bool isHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

// Calls visit for each argument in an option's place (not an option's value) until it answers
// true; the values of the command's own options are passed over, whatever they hold.
template <typename Visit>
bool anyOptionPlace(const CommandUsage& command, const Arguments& args, Visit visit) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (visit(args[i])) {
            return true;
        }
        // Operands and unknown options find no row, so the argument after them is visited too.
        // When an option that wants a value comes last, the extra step takes i past the end and
        // the loop stops.
        const OptionUsage* option = findOption(command, args[i]);
        if (option != nullptr && option->value != nullptr) {
            ++i;
        }
    }
    return false;
}

} // namespace

// In "render -o --help" the --help is the value of -o, so it does not count as a request for help.
bool asksForHelp(const CommandUsage& command, const Arguments& args) {
    return anyOptionPlace(command, args, isHelp);
}

// --help and -h stand in no command's row and would be refused here as unknown, so asksForHelp has
// to be consulted first.
void refuseUnknownOptions(const CommandUsage& command, const Arguments& args) {
    // The visitor answers false or throws, so the walk reaches every option place and its result
    // carries nothing. A bare "-" or a negative number in such a place also starts with a dash and
    // is refused.
    anyOptionPlace(command, args, [&command](const std::string& arg) {
        if (arg.starts_with("-") && findOption(command, arg) == nullptr) {
            // A missing value is the command's own parser's to name.
            throw UsageError(std::string(command.name) + " does not take \"" + arg + "\"");
        }
        return false;
    });
}

} // namespace qxhost
