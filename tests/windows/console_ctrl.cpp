// Ctrl+C for a console program under test, as a user's press in its console
// would give it: starts the program in this console, waits until a file
// holds a text, then generates CTRL_C_EVENT for every process of the
// console (this one ignores it) and waits for the program to end.
//
// usage: console_ctrl <file> <text> <program> [arguments...]
// Prints "sent=<0|1>" and "exit=<status>" and "ms=<from the event to the
// end>", or "error=..."; the program's standard streams are this one's.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

BOOL WINAPI Ignore(DWORD) { return TRUE; }

bool FileHolds(const char* path, const char* text) {
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::string content;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        content.append(chunk, got);
    }
    CloseHandle(file);
    return content.find(text) != std::string::npos;
}

std::string Quoted(const char* argument) {
    std::string out = "\"";
    for (const char* c = argument; *c != '\0'; ++c) {
        if (*c == '"') out += '\\';
        out += *c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 4) {
        std::fprintf(stderr, "usage: console_ctrl <file> <text> <program> [arguments...]\n");
        return 2;
    }
    // The streams as given, before a console of our own may replace them.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    // Started with its streams redirected and no terminal, a process under
    // Wine shares a console that takes no control events: a console of its
    // own is made, which the program shares.
    FreeConsole();
    if (!AllocConsole()) {
        std::printf("note=no console of its own (%lu)\n", GetLastError());
    }
    // A handler of our own, not the ignore flag: that one the child would inherit.
    SetConsoleCtrlHandler(Ignore, TRUE);
    std::string command;
    for (int i = 3; i < argc; ++i) {
        command += (i > 3 ? " " : "") + Quoted(argv[i]);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::printf("error=cannot start the program (%lu)\n", GetLastError());
        return 1;
    }
    const DWORD start = GetTickCount();
    while (!FileHolds(argv[1], argv[2])) {
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0 || GetTickCount() - start > 60000) {
            std::printf("error=\"%s\" never appeared in %s\n", argv[2], argv[1]);
            TerminateProcess(process.hProcess, 1);
            return 1;
        }
        Sleep(20);
    }
    const DWORD sentAt = GetTickCount();
    const BOOL sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    std::printf("sent=%d\n", sent ? 1 : 0);
    if (!sent) {
        std::printf("note=GenerateConsoleCtrlEvent failed (%lu)\n", GetLastError());
    }
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
        std::printf("error=the program did not end within 10 s\n");
        TerminateProcess(process.hProcess, 1);
        return 1;
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    std::printf("exit=%lu\nms=%lu\n", static_cast<unsigned long>(status),
                static_cast<unsigned long>(GetTickCount() - sentAt));
    return 0;
}
