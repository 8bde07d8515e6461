/*
 * Keeps each run's trace as a file of its own in one folder and drops the oldest once a count or
 * byte bound is passed. KeepRun drives the work: it makes the folder, picks a name, writes a
 * temporary file, renames it into place, then prunes by what ListRuns returns. Age is read from
 * the name alone, not from file times, so the name's format and the sort in ListRuns must stay in
 * step. The POSIX and Windows branches define the same three helpers, which fill `error` before
 * they return false.
 */
#include "record/run_store.h"

#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace record {

namespace {

const char kPrefix[] = "run-";
const char kSuffix[] = ".trace";

// At least one character must stand between prefix and suffix: "run-.trace" has just 4 + 6 = 10
// characters and is refused. The length test comes first, as it keeps name.size() - suffix from
// wrapping below zero.
bool IsRunName(const std::string& name) {
    const std::size_t prefix = sizeof kPrefix - 1;
    const std::size_t suffix = sizeof kSuffix - 1;
    return name.size() > prefix + suffix && name.compare(0, prefix, kPrefix) == 0 &&
           name.compare(name.size() - suffix, suffix, kSuffix) == 0;
}

// "run-20250102-134501-123-4242-00.trace": the time in UTC, to the
// millisecond, the process and a number of its own: names sort as the runs
// came.
std::string NewRunName(int number) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The milliseconds within the second: 1735825501123 since the epoch gives 123. They are padded
    // to three digits below, because unpadded "7" would sort after "123".
    const long millis = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
    const long pid = static_cast<long>(_getpid());
#else
    gmtime_r(&seconds, &utc);
    const long pid = static_cast<long>(::getpid());
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    char name[96];
    // number % 100 holds the last field at two digits: number 100 gives "-00" again, and the time
    // then tells the names apart.
    std::snprintf(name, sizeof name, "%s%s-%03ld-%ld-%02d%s", kPrefix, stamp, millis, pid, number % 100, kSuffix);
    return name;
}

std::string SystemReason(int error) { return std::strerror(error); }

#ifndef _WIN32
// An empty string means that no home is known; StateFolder turns it into its error.
std::string PasswordHome() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// The folder and each missing parent, mode 0700.
bool MakeFolder(const std::string& folder, std::string* error) {
    std::error_code code;
    if (fs::is_directory(folder, code)) {
        return true;
    }
    // Starts at index 1 to pass the root's slash. "/home/a/x" gives "/home", "/home/a" and, once
    // find returns npos, the whole path. EEXIST is no failure: parents mostly exist, and another
    // process may make the same folder meanwhile.
    for (std::size_t at = folder.find('/', 1); ; at = folder.find('/', at + 1)) {
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = "cannot make the folder " + part + ": " + SystemReason(errno);
            return false;
        }
        if (at == std::string::npos) break;
    }
    return true;
}

bool WriteNew(const std::string& path, const std::string& text, std::string* error) {
    // O_EXCL makes the open fail on a path that exists, so the text goes only into a file created
    // here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = "cannot write " + path + ": " + SystemReason(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        // A write that returns 0 sets no errno, so ENOSPC is given as the reason. A short write is
        // no failure: `done` moves on and the loop sends the rest.
        if (put <= 0) {
            *error = "cannot write " + path + ": " + SystemReason(put < 0 ? errno : ENOSPC);
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    // The text must reach the disk before RenameInto gives it its final name; otherwise a crash
    // could leave a run's name on a file without its text.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        *error = "cannot write " + path + ": " + SystemReason(errno);
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

bool RenameInto(const std::string& from, const std::string& to, std::string* error) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        *error = "cannot rename " + from + ": " + SystemReason(errno);
        ::unlink(from.c_str());
        return false;
    }
    return true;
}
#else
bool MakeFolder(const std::string& folder, std::string* error) {
    std::error_code code;
    fs::create_directories(folder, code);
    // An error counts only if the folder is still not there afterwards.
    if (code && !fs::is_directory(folder)) {
        *error = "cannot make the folder " + folder + ": " + code.message();
        return false;
    }
    return true;
}

bool WriteNew(const std::string& path, const std::string& text, std::string* error) {
    // "x" refuses an existing file, as O_EXCL does on POSIX; "b" keeps line ends as they are in
    // the text.
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (file == nullptr) {
        *error = "cannot write " + path + ": " + SystemReason(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Saved now because fclose may change errno. fclose stands first in the condition below, so
    // the file is closed even after a short write, before it is removed.
    const int reason = errno;
    if (std::fclose(file) != 0 || !written) {
        *error = "cannot write " + path + ": " + SystemReason(written ? errno : reason);
        std::remove(path.c_str());
        return false;
    }
    return true;
}

bool RenameInto(const std::string& from, const std::string& to, std::string* error) {
    // The flag makes an existing target be replaced, as rename does on POSIX.
    if (!::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        *error = "cannot rename " + from + " (error " + std::to_string(::GetLastError()) + ")";
        std::remove(from.c_str());
        return false;
    }
    return true;
}
#endif

}  // namespace

std::string StateFolder(std::string* error) {
#ifdef _WIN32
    const char* local = std::getenv("LOCALAPPDATA");
    if (local == nullptr || *local == '\0') {
        *error = "LOCALAPPDATA is not set, so there is no state folder";
        return "";
    }
    return std::string(local) + "\\RX8140KT";
#else
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative value is passed over, as the folder would then depend on the current directory.
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/rx8140kt";
    }
    const char* home = std::getenv("HOME");
    std::string base = home != nullptr && home[0] == '/' ? home : PasswordHome();
    if (base.empty() || base[0] != '/') {
        *error = "no home folder is known (HOME is unset and the password database names none)";
        return "";
    }
    // "/home/a/" becomes "/home/a", so that the joined path has no double slash.
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/.local/state/rx8140kt";
#endif
}

std::vector<KeptRun> ListRuns(const std::string& folder) {
    std::vector<KeptRun> runs;
    std::error_code code;
    // The error-code forms do not throw: a missing folder gives an empty list, and a failed step
    // ends the loop with the runs found so far.
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        const std::string name = it->path().filename().string();
        std::error_code sizeCode;
        if (!IsRunName(name) || !it->is_regular_file(sizeCode)) continue;
        const std::uintmax_t size = it->file_size(sizeCode);
        // A file may vanish between listing and sizing, for instance when another process prunes;
        // it is skipped.
        if (sizeCode) continue;
        runs.push_back(KeptRun{name, it->path().string(), size});
    }
    std::sort(runs.begin(), runs.end(), [](const KeptRun& a, const KeptRun& b) { return a.name < b.name; });
    return runs;
}

bool KeepRun(const std::string& folder, const std::string& text, std::string* error) {
    if (!MakeFolder(folder, error)) {
        return false;
    }
    // A name not taken yet: the rename would replace a run of the same
    // millisecond.
    static int number = 0;
    // The number goes on from call to call, so two runs kept by one process in the same
    // millisecond end in, say, "-00" and "-01".
    std::string name = NewRunName(number++);
    std::error_code taken;
    for (int tries = 0; fs::exists(fs::path(folder) / name, taken) && tries < 100; ++tries) {
        name = NewRunName(number++);
    }
    const fs::path target = fs::path(folder) / name;
    // In the same folder, so that the rename stays within one file system. The leading dot makes
    // IsRunName refuse it, so ListRuns does not show a run that is still being written.
    const fs::path temporary = fs::path(folder) / ("." + name + ".new");
    if (!WriteNew(temporary.string(), text, error) || !RenameInto(temporary.string(), target.string(), error)) {
        return false;
    }
    std::vector<KeptRun> runs = ListRuns(folder);
    std::uintmax_t total = 0;
    for (const KeptRun& run : runs) total += run.size;
    std::size_t count = runs.size();
    // Oldest first, until both bounds hold: with 21 small runs the first goes, count is 20 and the
    // loop ends. It also ends at the new run, which therefore stays even if it alone passes
    // kKeptBytes. A file that cannot be removed stays counted, so the next one goes in its place,
    // and the result is still true because the new run is stored.
    for (const KeptRun& run : runs) {
        if (run.name == name || (count <= kKeptRuns && total <= kKeptBytes)) break;
        std::error_code code;
        if (fs::remove(run.path, code)) {
            --count;
            total -= run.size;
        }
    }
    return true;
}

bool ReadRun(const std::string& path, std::string* text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    text->clear();
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text->append(buffer, got);
    }
    // fread returns 0 at the end and on an error alike; ferror tells them apart. After an error
    // `text` holds the part read so far.
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

}  // namespace record
