// Takes a SleepInhibitor, says whether it is held, and lets it go at the
// first line on standard input; for sleep_inhibitor_test.py.
#include "platform/sleep_inhibitor.h"

#include <cstdio>

int main() {
    {
        platform::SleepInhibitor inhibitor;
        std::printf("held %d\n", inhibitor.Held() ? 1 : 0);
        std::fflush(stdout);
        char line[16];
        if (std::fgets(line, sizeof line, stdin) == nullptr) return 1;
    }
    std::printf("released\n");
    return 0;
}
