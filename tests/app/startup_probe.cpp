// The tool's start-up on the headless backend, as a process of its own:
// presses Exit when the main dialog waits for input and prints what was
// shown, one line each.
#include "app/resource.h"
#include "ui/framework.h"
#include "ui/headless/headless_backend.h"

#include <cstdio>

int main() {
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
