// What the interface library writes on standard error while a command runs
// (on Linux, the libusb library's line on a missing permission): passed on
// to standard error as it comes, and kept, one entry per line, for the
// report. Elsewhere nothing is kept.
#pragma once

#include <string>
#include <vector>
#ifndef _WIN32
#include <thread>
#endif

namespace diag {

class LibraryMessages {
public:
    LibraryMessages() = default;
    ~LibraryMessages();
    LibraryMessages(const LibraryMessages&) = delete;
    LibraryMessages& operator=(const LibraryMessages&) = delete;

    void Start();
    // Standard error as before; the lines seen.
    std::vector<std::string> Stop();

private:
#ifndef _WIN32
    int m_saved = -1;
    int m_read = -1;
    std::thread m_reader;
    std::string m_text;
#endif
};

}  // namespace diag
