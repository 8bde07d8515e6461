// The command line of rx8140kt-diag: one command and its options.
#pragma once

#include <string>
#include <vector>

namespace diag {

enum class Command { None, Count, Status, Adjust, Restart, History, SupportFile };

struct Options {
    Command command = Command::None;
    bool wait = false;       // status --wait
    bool json = false;
    bool csv = false;        // history --csv
    std::string supportPath; // support-file PATH; empty: the default place
    std::string tracePath;   // empty: no trace
    bool help = false;
    bool version = false;
};

// The options of `args` (without the program name); false with `error` set
// on a usage error.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error);

const char* CommandName(Command command);

// The text of --help: commands, options, JSON fields, exit statuses.
const char* UsageText();
const char* VersionText();

}  // namespace diag
