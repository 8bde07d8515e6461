// The tool's start-up on the headless backend, as a process of its own:
// presses Exit when the main dialog waits for input and prints what was
// shown, one line each. Its two arguments stand for /run/user/<uid> and the
// home folder, where the lock is looked for. The language is the
// environment's, as the tool's (ui/language.h).
#include "app/resource.h"
#include "platform/platform.h"
#include "ui/framework.h"
#include "ui/headless/headless_backend.h"
#include "ui/language.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: startup_probe RUNTIME_DIR HOME_DIR\n");
        return 64;
    }
    platform::SetLockFoldersForTests(argv[1], argv[2]);
    ui::UseLanguageFor(ui::PreferredLanguagesFromEnvironment());
    ui::HeadlessBackend backend;
    ui::SetBackend(&backend);
    backend.QueueClick(IDC_EXIT);
    const int status = ui::RunApplication();
    for (const std::string& line : backend.Log()) {
        std::printf("%s\n", line.c_str());
    }
    ui::SetBackend(nullptr);
    return status;
}
