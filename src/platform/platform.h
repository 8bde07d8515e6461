// The Win32 kernel subset the tool uses. On Windows it is <windows.h>;
// elsewhere our own declarations with the same names and meanings.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#else
#include <cstdint>
#include <string>

#define WINAPI

typedef int BOOL;
typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef std::uint32_t UINT;
typedef std::int32_t LONG;
typedef void* HANDLE;
typedef void* HMODULE;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef const char* LPCSTR;
typedef std::intptr_t INT_PTR;
typedef INT_PTR (*FARPROC)(void);
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_PROC_NOT_FOUND 127u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_GEN_FAILURE 31u

DWORD GetLastError();
void SetLastError(DWORD error);

// Named mutex: a per-user lock that the kernel drops when the process ends.
// ERROR_PATH_NOT_FOUND when the user has no private folder for it
// (platform::LockFolder).
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);

HMODULE LoadLibraryA(LPCSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

// Handle I/O through the handle contract of src/link/hostport_api.h.
BOOL WriteFile(HANDLE file, LPCVOID data, DWORD length, LPDWORD written, LPOVERLAPPED overlapped);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD length, LPDWORD read, LPOVERLAPPED overlapped);
BOOL CloseHandle(HANDLE object);

// Milliseconds of the monotonic clock, wrapping at 2^32 as Windows' does.
DWORD GetTickCount();
// Sleeps the whole time, even when a signal interrupts it; a request to
// interrupt the run (platform/interruption.h) ends it early once the
// handlers are installed.
void Sleep(DWORD milliseconds);
#endif

namespace platform {

// Seam for the tick counter and Sleep, so that tests run every wait on
// virtual time. Only the Linux build routes through it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual DWORD Tick() = 0;
    virtual void Sleep(DWORD milliseconds) = 0;
};

#ifndef _WIN32
// Installs a clock (nullptr restores the real one); returns the previous one.
Clock* SetClock(Clock* clock);

// The folder of the named mutexes' lock files: /run/user/<uid> when it is
// the user's own with mode 0700, else <home>/.cache/rx8140kt, made with mode
// 0700, where <home> comes from the password database. Both follow from the
// user id alone, never from the environment. "" when neither is private.
std::string LockFolder();
// The two folders LockFolder looks at, for messages.
std::string LockFolderCandidates();
// Activation requests of a named mutex: a local socket beside its lock file,
// in the same private folder, on which the mutex's holder listens. A second
// copy connects to ask the holder to bring its window to the front; the
// connection carries nothing else, and only the user can reach the folder.
// ListenForActivation: the listening descriptor (non-blocking), -1 when
// there is none; StopListeningForActivation closes it and removes the
// socket. TakeActivationRequests accepts and closes what waits; true if
// anything did. RequestActivation: true when a holder was asked; it never
// waits.
int ListenForActivation(const char* name);
void StopListeningForActivation(int fd, const char* name);
bool TakeActivationRequests(int fd);
bool RequestActivation(const char* name);
// Tests: these two in place of /run/user/<uid> and the password database's
// home folder (empty strings restore them).
void SetLockFoldersForTests(const std::string& runtimeDir, const std::string& homeDir);
#endif

// Why CreateMutexA gave no handle, in words for a message; `error` is
// GetLastError right after it.
inline std::string MutexFailure(DWORD error) {
#ifdef _WIN32
    return "error " + std::to_string(error);
#else
    if (error == ERROR_PATH_NOT_FOUND) {
        return "no private folder for its file (" + platform::LockFolderCandidates() + ")";
    }
    return "its file in " + platform::LockFolder() + " cannot be opened or locked";
#endif
}

}  // namespace platform
