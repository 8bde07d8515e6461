#include "diag/history_command.h"

#include "diag/diag_commands.h"
#include "diag/json_report.h"
#include "diag/zip_archive.h"
#include "link/binding_failure.h"
#include "link/printer_ids.h"
#include "link/usb_lib_binding.h"
#include "record/run_facts.h"
#include "record/run_store.h"
#include "trace/quoted_text.h"
#include "trace/trace_facts.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace diag {

namespace {

std::string Or(const std::string& value, const char* otherwise) { return value.empty() ? otherwise : value; }

// A CSV field: quoted when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (char c : text) {
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return out + "\"";
}

// Where the support file goes unless named: the home folder, the Desktop
// on Windows.
std::string DefaultSupportFolder(std::string* error) {
#ifdef _WIN32
    const char* profile = std::getenv("USERPROFILE");
    if (profile == nullptr || *profile == '\0') {
        *error = "USERPROFILE is not set: name the file (rx8140kt-diag support-file PATH)";
        return "";
    }
    return std::string(profile) + "\\Desktop";
#else
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        *error = "HOME is not set: name the file (rx8140kt-diag support-file PATH)";
        return "";
    }
    return home;
#endif
}

std::string SupportFileName() { return record::UtcNow("rx8140kt-support-%Y%m%d-%H%M%S.zip"); }

// Writes `bytes` to `path` through a temporary file beside it.
bool WriteFile(const std::string& path, const std::string& bytes, std::string* error) {
    const std::string temporary = path + ".new";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int reason = errno;
    if (std::fclose(file) != 0 || !written) {
        *error = std::strerror(written ? errno : reason);
        std::remove(temporary.c_str());
        return false;
    }
#ifdef _WIN32
    if (!::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        *error = "cannot rename " + temporary + " (error " + std::to_string(::GetLastError()) + ")";
#else
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = std::strerror(errno);
#endif
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// The interface library as this command finds it: where, what for, and
// which of the five exports it has.
std::string LibraryText() {
    if (g_usbLib.m_hLib == nullptr && !g_usbLib.Bind(HOSTPORT_LIBRARY_NAME)) {
        return "library: " + BindingFailure(g_usbLib) + "\n";
    }
    std::string text = "library: " + DescribeLoadedLibrary(g_usbLib) + "\n";
    const std::pair<bool, const char*> exports[] = {
        {g_usbLib.m_pfnSetVenderID != nullptr, HOSTPORT_EXPORT_SETVENDERID},
        {g_usbLib.m_pfnSetProductID != nullptr, HOSTPORT_EXPORT_SETPRODUCTID},
        {g_usbLib.m_pfnUsbOpenCont != nullptr, HOSTPORT_EXPORT_USBOPENCONT},
        {g_usbLib.m_pfnUsbOpenBulk != nullptr, HOSTPORT_EXPORT_USBOPENBULK},
        {g_usbLib.m_pfnUsbDeviceIoControl != nullptr, HOSTPORT_EXPORT_USBDEVICEIOCONTROL},
    };
    for (const auto& e : exports) {
        text += std::string("library export ") + e.second + ": " + (e.first ? "found" : "missing") + "\n";
    }
    return text;
}

int History(const Options& options, std::FILE* out, std::FILE* err) {
    std::string error;
    const std::string folder = record::StateFolder(&error);
    if (folder.empty()) {
        std::fprintf(err, "rx8140kt-diag: no runs to list: %s\n", error.c_str());
        return kExitFailed;
    }
    const std::vector<HistoryRow> rows = ReadHistory(folder);
    const std::string text = options.json  ? HistoryJson(rows, folder)
                             : options.csv ? HistoryCsv(rows)
                                           : HistoryText(rows, folder);
    errno = 0;
    if (std::fputs(text.c_str(), out) < 0 || std::fflush(out) != 0) {
        return kExitOutputError;
    }
    return kExitSuccess;
}

int SupportFile(const Options& options, std::FILE* out, std::FILE* err) {
    std::string error;
    std::string path = options.supportPath;
    if (path.empty()) {
        const std::string folder = DefaultSupportFolder(&error);
        if (folder.empty()) {
            std::fprintf(err, "rx8140kt-diag: %s\n", error.c_str());
            std::fputs("Next: name the file: rx8140kt-diag support-file PATH\n", out);
            return kExitOutputError;
        }
#ifdef _WIN32
        path = folder + "\\" + SupportFileName();
#else
        path = folder + "/" + SupportFileName();
#endif
    }
    const std::string folder = record::StateFolder(&error);
    const std::vector<record::KeptRun> runs = folder.empty() ? std::vector<record::KeptRun>{}
                                                             : record::ListRuns(folder);
    ZipArchive zip;
    std::string about = "rx8140kt-diag support file, made " + record::UtcNow() + "\n";
    about += "version: " + record::VersionText() + "\n";
    about += "build: " + record::BuildText() + "\n";
    about += "os: " + record::SystemText() + "\n";
    about += "usb ids: " + DescribePrinterIds(ActivePrinterIds()) + "\n";
    about += LibraryText();
    about += "state folder: " + (folder.empty() ? "none (" + error + ")" : folder) + "\n";
    about += "kept runs: " + std::to_string(runs.size()) + "\n";
    zip.Add("about.txt", about);
    const std::vector<HistoryRow> rows = folder.empty() ? std::vector<HistoryRow>{} : ReadHistory(folder);
    zip.Add("history.txt", HistoryText(rows, folder));
    zip.Add("history.csv", HistoryCsv(rows));
    std::size_t packed = 0;
    for (const record::KeptRun& run : runs) {
        std::string text;
        if (record::ReadRun(run.path, &text)) {
            zip.Add("runs/" + run.name, text);
            ++packed;
        }
    }
    if (!WriteFile(path, zip.Bytes(), &error)) {
        std::fprintf(err, "rx8140kt-diag: cannot write the support file %s: %s\n", trace::Quoted(path).c_str(),
                     error.c_str());
        std::fputs("Next: name a file in a folder you may write to: rx8140kt-diag support-file PATH\n", out);
        return kExitOutputError;
    }
    errno = 0;
    std::fprintf(out, "support file: %s (%zu run%s)\n", path.c_str(), packed, packed == 1 ? "" : "s");
    std::fputs("Send this file to support.\n", out);
    return std::fflush(out) != 0 ? kExitOutputError : kExitSuccess;
}

}  // namespace

bool IsRecordCommand(Command command) { return command == Command::History || command == Command::SupportFile; }

int RunRecordCommand(const Options& options, std::FILE* out, std::FILE* err) {
    return options.command == Command::History ? History(options, out, err) : SupportFile(options, out, err);
}

std::vector<HistoryRow> ReadHistory(const std::string& folder) {
    std::vector<HistoryRow> rows;
    for (const record::KeptRun& run : record::ListRuns(folder)) {
        std::string text;
        if (!record::ReadRun(run.path, &text)) continue;
        const trace::TraceFacts facts = trace::ReadFacts(text);
        HistoryRow row;
        row.file = run.name;
        row.started = trace::FactOf(facts, "started");
        const std::string command = trace::FactOf(facts, "command");
        row.program = trace::FactOf(facts, "program") + (command.empty() ? "" : " " + command);
        row.outcome = trace::FactOf(facts, "outcome");
        row.written = trace::FactOf(facts, "written");
        row.readBack = trace::FactOf(facts, "read back");
        row.durationMs = trace::FactOf(facts, "duration ms");
        row.exitStatus = trace::FactOf(facts, "exit status");
        rows.push_back(row);
    }
    return rows;
}

std::string HistoryText(const std::vector<HistoryRow>& rows, const std::string& folder) {
    if (rows.empty()) {
        return "no runs are kept" + (folder.empty() ? std::string() : " in " + folder) + "\n";
    }
    std::string text = "runs kept in " + folder + ", oldest first:\n";
    for (const HistoryRow& row : rows) {
        text += Or(row.started, "(no time)") + "  " + Or(row.program, "(unknown program)") + ": " +
                Or(row.outcome, "no outcome recorded (the run did not end)");
        if (!row.written.empty()) text += "; written " + row.written;
        if (!row.readBack.empty()) text += ", read back " + row.readBack;
        if (!row.durationMs.empty()) text += "; " + row.durationMs + " ms";
        if (!row.exitStatus.empty()) text += "; exit status " + row.exitStatus;
        text += "\n";
    }
    return text;
}

std::string HistoryCsv(const std::vector<HistoryRow>& rows) {
    std::string text = "started,program,outcome,written,read_back,duration_ms,exit_status,file\n";
    for (const HistoryRow& row : rows) {
        text += CsvField(row.started) + "," + CsvField(row.program) + "," + CsvField(row.outcome) + "," +
                CsvField(row.written) + "," + CsvField(row.readBack) + "," + CsvField(row.durationMs) + "," +
                CsvField(row.exitStatus) + "," + CsvField(row.file) + "\n";
    }
    return text;
}

std::string HistoryJson(const std::vector<HistoryRow>& rows, const std::string& folder) {
    std::string runs;
    for (const HistoryRow& row : rows) {
        runs += std::string(runs.empty() ? "" : ", ") + "{\"started\": " + JsonString(row.started) +
                ", \"program\": " + JsonString(row.program) + ", \"outcome\": " + JsonString(row.outcome) +
                ", \"written\": " + JsonString(row.written) + ", \"read_back\": " + JsonString(row.readBack) +
                ", \"duration_ms\": " + JsonString(row.durationMs) + ", \"exit_status\": " +
                JsonString(row.exitStatus) + ", \"file\": " + JsonString(row.file) + "}";
    }
    return "{\"command\": \"history\", \"exit_status\": 0, \"state_folder\": " + JsonString(folder) +
           ", \"runs\": [" + runs + "]}\n";
}

}  // namespace diag
