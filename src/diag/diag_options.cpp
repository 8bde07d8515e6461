/*
 * Turns the command line into an Options value and holds the fixed help and version texts. Parsing
 * has two stages: a loop takes the arguments from left to right and stops at the first one it
 * cannot place, then checks on the whole set refuse combinations that do not belong together. The
 * second stage waits for the loop because options may stand before or after the command. One table
 * serves both directions, from word to Command when parsing and from Command to word for messages
 * and records.
 */
#include "diag/diag_options.h"

#include "rx_version.h"

namespace diag {

namespace {

// One row of the table: the word typed and the command it selects.
struct CommandEntry {
    const char* name;
    Command command;
};

// Words and commands must each be unique here, since CommandName takes the first match and the
// parser the last. Command::None has no row, which lets it mean "nothing found". The word for
// Command::Restart is "reboot", so that is what messages and reports show.
const CommandEntry kCommands[] = {
    {"count", Command::Count},
    {"status", Command::Status},
    {"adjust", Command::Adjust},
    {"reboot", Command::Restart},
    {"history", Command::History},
    {"support-file", Command::SupportFile},
};

}  // namespace

// Gives an empty string, not null, for a command without a row, so callers can build a std::string
// from it directly. The pointer is to a literal and stays valid for the whole program.
const char* CommandName(Command command) {
    for (const CommandEntry& entry : kCommands) {
        if (entry.command == command) {
            return entry.name;
        }
    }
    return "";
}

// Whatever `options` held before is discarded. On failure it keeps what was parsed up to the
// error, so a caller can still see a command or --json that came earlier.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error) {
    *options = Options{};
    // Counted by index because --trace may also consume the argument after it.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else if (arg == "--version") {
            options->version = true;
        } else if (arg == "--json") {
            options->json = true;
        } else if (arg == "--csv") {
            options->csv = true;
        } else if (arg == "--wait") {
            options->wait = true;
        } else if (arg == "--trace" || arg.rfind("--trace=", 0) == 0) {
            // Two spellings arrive here, "--trace FILE" and "--trace=FILE". The rfind call with
            // position 0 is a prefix test, so "--tracex" does not match and ends as an unknown
            // option.
            if (arg == "--trace") {
                // For "status --trace", i is 1 and the size 2, so 1 + 1 >= 2 and there is no file
                // name left to read.
                if (i + 1 >= args.size()) {
                    *error = "--trace needs a file name";
                    return false;
                }
                // The increment also keeps the loop from parsing the file name as an argument. The
                // name is taken as it stands, even with a leading dash.
                options->tracePath = args[++i];
            } else {
                // Skips the 8 characters of "--trace=", so "--trace=run.txt" gives "run.txt".
                options->tracePath = arg.substr(8);
            }
            // Catches "--trace=" and an empty argument after --trace. An empty path means "no
            // trace" elsewhere, so without this the request would be dropped silently.
            if (options->tracePath.empty()) {
                *error = "--trace needs a file name";
                return false;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            *error = "unknown option '" + arg + "'";
            return false;
        } else {
            // Words without a leading dash come here, and so does an empty argument, which matches
            // no table entry.
            Command found = Command::None;
            for (const CommandEntry& entry : kCommands) {
                if (arg == entry.name) {
                    found = entry.command;
                }
            }
            // The first unknown word after support-file is its path: "support-file out.zip" works,
            // while "out.zip support-file" fails on an unknown command. Table words are never
            // taken as the path, so "support-file status" is refused below as two commands.
            if (found == Command::None && options->command == Command::SupportFile && options->supportPath.empty()) {
                options->supportPath = arg;
                // Skips the command checks below, which would refuse the path as an unknown
                // command.
                continue;
            }
            if (found == Command::None) {
                *error = "unknown command '" + arg + "'";
                return false;
            }
            // Repeating the same word is refused too: "count count" names two commands.
            if (options->command != Command::None) {
                *error = "one command only ('" + std::string(CommandName(options->command)) + "' and '" + arg + "')";
                return false;
            }
            options->command = found;
        }
    }
    // Help and version need no command and skip the combination checks, so "--help --wait" is
    // accepted. Errors found in the loop, such as an unknown option, have already returned false.
    if (options->help || options->version) {
        return true;
    }
    if (options->command == Command::None) {
        *error = "no command given";
        return false;
    }
    if (options->wait && options->command != Command::Status) {
        *error = "--wait belongs to the status command";
        return false;
    }
    if (options->csv && options->command != Command::History) {
        *error = "--csv belongs to the history command";
        return false;
    }
    // Reached with csv set only for history, where both flags would ask for two formats on one
    // output.
    if (options->csv && options->json) {
        *error = "--json and --csv together";
        return false;
    }
    // Past this point a trace path can only accompany count, status, adjust or reboot.
    if (!options->tracePath.empty() && (options->command == Command::History || options->command == Command::SupportFile)) {
        *error = std::string("--trace belongs to the commands that talk to the printer, not to ") +
                 CommandName(options->command);
        return false;
    }
    return true;
}

// The build's version, as the packages give it.
const char* VersionText() { return "rx8140kt-diag " RX_VERSION_STRING "\n"; }

// The raw string is printed exactly as laid out, indentation included, and a closing parenthesis
// directly followed by a double quote would end it early. It contains percent signs, so it must be
// written with fputs and not used as a printf format. The command words and exit statuses are
// typed out by hand: a change to kCommands, ExitStatus or the parser's rules has to be repeated
// here.
const char* UsageText() {
    return R"(usage: rx8140kt-diag [--json] [--trace FILE] COMMAND
       rx8140kt-diag history [--json | --csv]
       rx8140kt-diag support-file [PATH]
       rx8140kt-diag --help | --version

Talks to the RX-8140KT through the interface library the adjustment tool
loads, and not while the tool (or another copy of this command) runs.

Commands:
  count          the number of attached printers of the model
  status [--wait]
                 count, open, EWU and one status query (with --wait the
                 ready wait of the run: a query every 500 ms until the
                 printer is no longer busy or 20 s have passed); prints the
                 72 status bytes, whether the printer is busy, each of the
                 seven conditions of the ready check in plain words with the
                 bytes and bits it reads, and the verdict; then restarts the
                 printer, as a run that stopped at its ready check does, and
                 says so
  adjust         the adjustment run of the tool's START, one line per step,
                 and the outcome message
  reboot         count, open, then BREBOOT-PRINTER alone
  history [--json | --csv]
                 the kept runs of the tool and of this command, oldest
                 first: time, program, outcome, values written and read
                 back, duration (every run is kept, the last 20 and at most
                 2 MiB, in the state folder: $XDG_STATE_HOME/rx8140kt or
                 ~/.local/state/rx8140kt; %LOCALAPPDATA%\RX8140KT on Windows)
  support-file [PATH]
                 one zip for support: the kept runs' traces, the history,
                 the versions, the library, the USB IDs and the system;
                 PATH by default in the home folder (the Desktop on
                 Windows); says where it went

Options:
  --json         one JSON object on standard output instead of the text
  --csv          history: comma-separated values, one run a line
  --trace FILE   every library call and every exchange, bytes in hex, with
                 milliseconds since the start (the simulated library's trace
                 format; HOSTPORT_SIM_REPLAY=FILE plays it back, and FILE may
                 not be the recording it plays back)
  --help         this text
  --version      the version

JSON fields (absent when the step was not reached):
  command          "count", "status", "adjust" or "reboot"
  exit_status      the exit status below
  count            printers counted
  open             the pipe pair opened (true/false)
  ewu              EWU written (true/false)
  steps            every step in order: {"step", "ok", and per step
                   "count", "result", "busy", "bytes", "mode", "values"}
  status           the last status reply, decoded (absent when its signature
                   was wrong): "bytes" (72, hex), wStatus, bByte6Set,
                   bByte7Set, wWord14, bByte34Bit0Clear, bByte57Bit0Set,
                   bByte38Bit5Clear, bByte39Bit1Set, "busy"
  conditions       the seven conditions: "number", "field", "requirement",
                   "description" (the text's words), "offset", "length",
                   "mask", "bytes", "value", "pass"
  verdict          "fit", "not-fit", "busy" (still busy at the time-out)
                   or "query-failed"
  outcome          the message of the run: "id", "caption", "text"
  restart          BREBOOT-PRINTER written (true/false)
  library_messages lines the interface library wrote on standard error
  error            why the command did not run or its trace failed (exit
                   statuses 5, 6, 7, 64, 74)

Exit status:
  0   success ("Success !"); status: fit for adjustment; count: counted;
      reboot: BREBOOT-PRINTER written
  1   the adjustment failed ("Failed !", see the note); status: not fit, busy
      past the time-out, or the status query failed; reboot: not written
  2   no printer, or the pipes did not open ("Printer is not connected.")
  3   more than one printer ("Two or more printers are connected.")
  4   the wake-up (EWU) failed ("Failed !", turn the printer off and on)
  5   the interface library is missing or lacks one of its five exports
  6   another copy of the tool or of this command holds the printer
  7   the tool's single-instance lock cannot be taken (on Linux: no private
      folder for its file)
  64  usage error, or a trace FILE that is the recording replayed
  74  standard output or the trace file could not be written
  78  the printer's USB IDs are set wrongly (RX8140KT_PRINTER_IDS, the
      setting file or the registry)
  129 interrupted by SIGHUP (a closed terminal; on Windows the console
      window closed) after the run's safe ending: vM off after vM on,
      BREBOOT-PRINTER after EWU; one line says what went out
  130 interrupted by SIGINT (Ctrl+C), after the same ending
  143 interrupted by SIGTERM (on Windows logoff or shutdown), after the
      same ending
)";
}

}  // namespace diag
