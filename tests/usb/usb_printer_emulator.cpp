// Serves an emulated printer on USB to another program:
//   umockdev-wrapper usb_printer_emulator [--scenario NAME] [--expect-run]
//                    [--trace] -- PROGRAM [ARGS...]
// PROGRAM runs as a child with the same LD_PRELOAD and UMOCKDEV_DIR, so its
// libusb finds the printer. The exit code is the child's; with --expect-run
// it is 1 as well unless the printer went through a whole adjustment run
// (the targets stored, the vM mode off again and one restart). It is 1 too
// when the child left a printer's interface claimed or its kernel driver
// detached.
#include "emulated_usb_bus.h"

#include "adjust/adjust_params.h"
#include "sim/scenarios.h"

#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: usb_printer_emulator [--scenario NAME] [--expect-run] [--trace] -- PROGRAM [ARGS...]\n");
    return 2;
}

volatile sig_atomic_t g_child = 0;

// A stopped emulator stops its child too.
void ForwardSignal(int signal) {
    if (g_child > 0) {
        ::kill(static_cast<pid_t>(g_child), signal);
    }
}

int RunChild(char** argv) {
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        ::execvp(argv[0], argv);
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(errno));
        ::_exit(127);
    }
    g_child = child;
    struct sigaction action {};
    action.sa_handler = ForwardSignal;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("waitpid");
            return 1;
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    std::fprintf(stderr, "%s ended by signal %d\n", argv[0], WTERMSIG(status));
    return 128 + WTERMSIG(status);
}

bool WasWholeRun(const sim::PrinterModel& model) {
    CAdjustParams params;
    params.Load();
    const AdjustValues& stored = model.StoredValues();
    const bool storedTargets = stored.wValue1 == params.GetTarget1() && stored.wValue2 == params.GetTarget2() &&
                               stored.wValue3 == params.GetTarget3() && stored.wValue4 == params.GetTarget4();
    if (!storedTargets) {
        std::fprintf(stderr, "the printer does not hold the target values\n");
    }
    if (model.VmMode()) {
        std::fprintf(stderr, "the printer was left in vM mode\n");
    }
    if (model.Restarts() != 1) {
        std::fprintf(stderr, "the printer restarted %d times, not once\n", model.Restarts());
    }
    return storedTargets && !model.VmMode() && model.Restarts() == 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string scenarioName = "success";
    bool expectRun = false;
    bool trace = false;
    int first = 1;
    for (; first < argc && std::strcmp(argv[first], "--") != 0; ++first) {
        const std::string option = argv[first];
        if (option == "--scenario" && first + 1 < argc) {
            scenarioName = argv[++first];
        } else if (option == "--expect-run") {
            expectRun = true;
        } else if (option == "--trace") {
            trace = true;
        } else {
            return Usage();
        }
    }
    if (first + 1 >= argc) {
        return Usage();
    }
    const std::optional<sim::Scenario> scenario = sim::ScenarioByName(scenarioName);
    if (!scenario) {
        std::fprintf(stderr, "unknown scenario %s\n", scenarioName.c_str());
        return 2;
    }

    sim::Timeline timeline;
    if (trace) {
        timeline.SetSink([](const sim::Event& event) { std::fprintf(stderr, "printer: %s\n", event.text.c_str()); });
    }
    usbtest::EmulatedUsbBus bus;
    sim::PrinterModel model(*scenario, &timeline);
    std::vector<int> devices;
    for (int i = 0; i < scenario->printers; ++i) {
        usbtest::PrinterPlug plug;
        plug.vendorId = scenario->vendorId;
        plug.productId = scenario->productId;
        plug.port = i + 1;
        plug.kernelDriverBound = true;
        devices.push_back(bus.Plug(model, plug));
    }

    int result = RunChild(argv + first + 1);
    for (int id : devices) {
        if (bus.InterfaceClaimed(id) || bus.KernelDriver(id).empty()) {
            std::fprintf(stderr, "printer %d was not given back (interface claimed or driver detached)\n", id);
            result = result != 0 ? result : 1;
        }
    }
    if (!expectRun) {
        return result;
    }
    std::lock_guard<std::mutex> lock(bus.ModelLock());
    return WasWholeRun(model) ? result : 1;
}
