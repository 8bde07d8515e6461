// The commands on the kept runs: history lists them, support-file packs
// them into one zip for support. Neither takes the lock or talks to the
// printer.
#pragma once

#include "diag/diag_options.h"

#include <cstdio>
#include <string>
#include <vector>

namespace diag {

bool IsRecordCommand(Command command);

// Runs history or support-file; returns the exit status.
int RunRecordCommand(const Options& options, std::FILE* out, std::FILE* err);

// One kept run as the history shows it, read from its trace's facts.
struct HistoryRow {
    std::string file;
    std::string started;
    std::string program;   // "rx8140kt-diag adjust", "rx8140kt-sensor-adjust"
    std::string outcome;
    std::string written;
    std::string readBack;
    std::string durationMs;
    std::string exitStatus;
};

std::vector<HistoryRow> ReadHistory(const std::string& folder);
std::string HistoryText(const std::vector<HistoryRow>& rows, const std::string& folder);
std::string HistoryCsv(const std::vector<HistoryRow>& rows);
std::string HistoryJson(const std::vector<HistoryRow>& rows, const std::string& folder);

}  // namespace diag
