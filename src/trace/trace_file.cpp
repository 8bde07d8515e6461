/*
 * Reads a text file line by line within bounds and tells whether two paths lead to one file.
 * ReadFileLines opens a File, checks kind and size on the open handle rather than on the path,
 * then splits the blocks it reads into lines for the callback. File has one form for Windows and
 * one for POSIX with the same calls, so the reading loop is shared. Its destructor closes the
 * handle on every way out, and IsRegular and Read are meant for a File whose IsOpen is true.
 */
#include "trace/trace_file.h"

#include "platform/platform.h"

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace trace {

namespace {

#ifdef _WIN32

std::string SystemReason(DWORD code) {
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                        0, text, sizeof text, nullptr);
    std::string reason(text, length);
    // System messages end in a period and a line break, which would split the one-line error that
    // the reason is put into.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
        reason.pop_back();
    }
    // FormatMessageA returns 0 when it has no text for the code; code 5 then reads "error 5".
    return reason.empty() ? "error " + std::to_string(code) : reason;
}

// A file opened for reading, or for its identity alone.
class File {
public:
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened too, so SameFile can compare folders and
    // ReadFileLines can report one as not regular instead of as a failed open.
    File(const std::string& path, DWORD access)
        : m_handle(CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)),
          m_error(GetLastError()) {}
    ~File() {
        if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    std::string Reason() const { return SystemReason(m_error); }
    bool Info(BY_HANDLE_FILE_INFORMATION* info) const { return GetFileInformationByHandle(m_handle, info) != 0; }
    bool IsRegular(unsigned long long* size) const {
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileType(m_handle) != FILE_TYPE_DISK || !Info(&info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return false;
        }
        *size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        return true;
    }
    // Bytes read, 0 at the end, -1 on an error.
    long Read(char* buffer, DWORD length) {
        DWORD got = 0;
        if (!ReadFile(m_handle, buffer, length, &got, nullptr)) {
            m_error = GetLastError();
            return -1;
        }
        return static_cast<long>(got);
    }

private:
    // Declared before m_error because members are initialised in this order: GetLastError has to
    // run after CreateFileA.
    HANDLE m_handle;
    DWORD m_error;
};

#else

class File {
public:
    // Without blocking: opening a FIFO waits for a writer otherwise.
    explicit File(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)), m_error(errno) {}
    ~File() {
        if (m_fd >= 0) ::close(m_fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    std::string Reason() const { return std::strerror(m_error); }
    bool IsRegular(unsigned long long* size) const {
        struct stat info {};
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
        *size = static_cast<unsigned long long>(info.st_size);
        return true;
    }
    long Read(char* buffer, std::size_t length) {
        ssize_t got;
        do {
            // A signal can interrupt the read before any byte has arrived; that is no failure, so
            // the read is repeated.
            got = ::read(m_fd, buffer, length);
        } while (got < 0 && errno == EINTR);
        if (got < 0) m_error = errno;
        return static_cast<long>(got);
    }

private:
    // Opened before m_error is initialised, so that errno is the one open left.
    int m_fd;
    int m_error;
};

#endif

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
#ifdef _WIN32
    // Both files stay open until the comparison is done, since a file index identifies a file
    // reliably only while it is open.
    const File first(a, 0);
    const File second(b, 0);
    BY_HANDLE_FILE_INFORMATION one{}, other{};
    return first.IsOpen() && second.IsOpen() && first.Info(&one) && second.Info(&other) &&
           one.dwVolumeSerialNumber == other.dwVolumeSerialNumber && one.nFileIndexHigh == other.nFileIndexHigh &&
           one.nFileIndexLow == other.nFileIndexLow;
#else
    // stat follows symbolic links, and hard links share an inode, so both kinds of link compare as
    // the same file.
    struct stat one {}, other {};
    return ::stat(a.c_str(), &one) == 0 && ::stat(b.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
#endif
}

bool ReadFileLines(const std::string& path, std::size_t maxBytes, std::size_t maxLine,
                   const std::function<bool(const std::string&)>& line, std::string* error) {
    const auto fail = [error](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
#ifdef _WIN32
    File file(path, GENERIC_READ);
#else
    File file(path);
#endif
    if (!file.IsOpen()) return fail("cannot read: " + file.Reason());
    unsigned long long size = 0;
    if (!file.IsRegular(&size)) return fail("not a regular file");
    const std::string tooLarge = "larger than " + std::to_string(maxBytes) + " bytes";
    if (size > maxBytes) return fail(tooLarge);

    std::string current;
    bool cut = false;  // the rest of an overlong line is being skipped
    std::size_t total = 0;
    char buffer[8192];
    for (;;) {
        const long got = file.Read(buffer, sizeof buffer);
        if (got < 0) return fail("cannot read: " + file.Reason());
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
        // Checked before the block is split, so no line of this block is handed over. Lines of
        // earlier blocks already were, so a caller can get false after some calls of `line`.
        if (total > maxBytes) return fail(tooLarge);  // it grew while read
        for (long i = 0; i < got; ++i) {
            if (buffer[i] == '\n') {
                // A callback that stops the reading is a success, not an error. The newline after
                // a cut line only ends the skipping, as that line was handed over already.
                if (!cut && !line(current)) return true;
                current.clear();
                cut = false;
            } else if (!cut) {
                current += buffer[i];
                // With `maxLine` 3, "abcdef" is handed over as "abcd" when the fourth byte
                // arrives; "ef" is dropped. The extra byte lets the callback tell a cut line from
                // one of exactly 3 bytes.
                if (current.size() > maxLine) {
                    if (!line(current)) return true;
                    current.clear();
                    cut = true;
                }
            }
        }
    }
    // A last line without a newline still counts, while a file that ends in a newline yields no
    // extra empty line.
    if (!cut && !current.empty()) line(current);
    return true;
}

}  // namespace trace
