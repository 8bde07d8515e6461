/*
 * Puts a pipe in place of standard error between Start and Stop. A reader thread copies what
 * arrives to the real standard error and collects it, and Stop restores the descriptor and splits
 * the text into lines.
 */
#include "diag/library_messages.h"

#include <cstdio>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace diag {

// A std::thread destroyed while joinable ends the program, so Stop must have joined it.
LibraryMessages::~LibraryMessages() { Stop(); }

#ifdef _WIN32
void LibraryMessages::Start() {}
std::vector<std::string> LibraryMessages::Stop() { return {}; }
#else
void LibraryMessages::Start() {
    int fds[2];
    // Text buffered earlier goes out before the switch, so it is not captured.
    std::fflush(stderr);
    if (::pipe(fds) != 0) {
        return;
    }
    m_saved = ::dup(2);
    if (m_saved < 0 || ::dup2(fds[1], 2) < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        if (m_saved >= 0) ::close(m_saved);
        m_saved = -1;
        return;
    }
    ::close(fds[1]);
    m_read = fds[0];
    m_reader = std::thread([this] {
        char buffer[512];
        for (;;) {
            const ssize_t got = ::read(m_read, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            m_text.append(buffer, static_cast<std::size_t>(got));
            for (ssize_t done = 0; done < got;) {
                const ssize_t put = ::write(m_saved, buffer + done, static_cast<std::size_t>(got - done));
                // A failed write ends only the passing on; the text is already kept.
                if (put <= 0) break;
                done += put;
            }
        }
    });
}

std::vector<std::string> LibraryMessages::Stop() {
    // m_saved is -1 unless capture is running, which makes a second Stop harmless.
    if (m_saved < 0) {
        return {};
    }
    std::fflush(stderr);
    // The pipe's last write end goes: the reader sees its end.
    ::dup2(m_saved, 2);
    // The reader uses both descriptors and m_text, so they are touched only after it ends.
    m_reader.join();
    ::close(m_read);
    ::close(m_saved);
    m_saved = -1;
    m_read = -1;
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < m_text.size()) {
        std::size_t end = m_text.find('\n', at);
        if (end == std::string::npos) end = m_text.size();
        if (end > at) lines.push_back(m_text.substr(at, end - at));
        at = end + 1;
    }
    m_text.clear();
    return lines;
}
#endif

}  // namespace diag
