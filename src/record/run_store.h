// The record of the last runs, kept in the user's state folder: each run
// of the tool and of rx8140kt-diag as one trace file, the oldest dropped
// first once there are more than kKeptRuns or they pass kKeptBytes in all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace record {

constexpr std::size_t kKeptRuns = 20;
constexpr std::uintmax_t kKeptBytes = 2 * 1024 * 1024;

// The state folder: $XDG_STATE_HOME/rx8140kt (an absolute one), else
// $HOME/.local/state/rx8140kt, the home folder from the password database
// when HOME is unset; %LOCALAPPDATA%\RX8140KT on Windows. Empty, with
// `error` set, when no home folder is known.
std::string StateFolder(std::string* error);

struct KeptRun {
    std::string name;  // "run-20250102-134501-123-4242-00.trace"
    std::string path;
    std::uintmax_t size;
};

// The kept runs of `folder`, oldest first.
std::vector<KeptRun> ListRuns(const std::string& folder);

// Keeps `text` as a new run in `folder` (made with mode 0700 when missing):
// written to a temporary file of mode 0600 and renamed into place, then the
// oldest runs dropped down to the bounds (the new one always stays). False,
// with `error` one line saying what failed, when it could not be written;
// nothing half-written stays behind.
bool KeepRun(const std::string& folder, const std::string& text, std::string* error);

// The whole text of a kept run; false when it cannot be read.
bool ReadRun(const std::string& path, std::string* text);

}  // namespace record
