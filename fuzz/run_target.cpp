// One START click of the main dialog on the headless backend and virtual
// time, against the fuzzed printer. After the click: the exchanges, the
// pauses and the one box its row of the failure table demands, vM off after
// every vM on, the restart exactly when the connection stood, every handle
// closed once, the run's sleeps within their bound, START disabled
// throughout and enabled with the focus at the end.
#include "app/resource.h"
#include "app/sensor_adjust_dlg.h"
#include "fuzz_check.h"
#include "fuzzed_printer.h"
#include "run_oracle.h"
#include "ui/headless/headless_backend.h"

#include <cstring>

namespace {

// The ready wait: at most its time-out, a poll pause and a status pause
// before the last query. The sensor polling: the time-out and a pause. Then
// the pause before the read-back.
constexpr std::uint64_t kRunSleepBoundMs = (fuzz::kReadyTimeoutMs + fuzz::kPollPauseMs +
                                            fuzz::kStatusPauseMs) +
                                           (fuzz::kReadyTimeoutMs + fuzz::kPollPauseMs) +
                                           fuzz::kReadBackPauseMs;

const char* g_lastRow = nullptr;

}  // namespace

// The row of the last input, for the corpus replay to compare with the
// seed's name.
extern "C" const char* FuzzInputLabel() { return g_lastRow; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g_lastRow = nullptr;
    fuzz::ByteReader input(data, size);
    fuzz::FuzzClock clock(input.U32(), kRunSleepBoundMs);
    ui::HeadlessBackend backend;
    ui::Backend* previous = ui::SetBackend(&backend);
    {
        CSensorAdjustDlg dlg;
        const auto startEnabled = [&]() { return backend.IsControlEnabled(dlg.GetSafeHwnd(), IDC_START); };
        fuzz::FuzzedPrinter printer(input, clock, startEnabled);
        fuzz::SetFailContext([&]() { return printer.Describe(); });

        std::vector<fuzz::BoxSeen> boxes;
        backend.SetSink([&](const std::string& line) {
            if (line.rfind("box ", 0) != 0) return;
            FUZZ_REQUIRE(!backend.Boxes().empty(), "a box line without its record");
            const ui::HeadlessBackend::BoxRecord& box = backend.Boxes().back();
            boxes.push_back({box.textName, box.caption, box.type, box.owner == dlg.GetSafeHwnd(),
                             startEnabled(), printer.Exchanges().size()});
        });

        bool endChecked = false;
        // The focus on Exit first, so that the run must hand it to START.
        backend.Queue([&](ui::HeadlessBackend& b, HWND d) {
            CWnd* start = dlg.GetDlgItem(IDC_START);
            CWnd* exitButton = dlg.GetDlgItem(IDC_EXIT);
            FUZZ_REQUIRE(start != nullptr && exitButton != nullptr && b.IsControlEnabled(d, IDC_START),
                         "no enabled START to click");
            dlg.SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(exitButton->GetSafeHwnd()), TRUE);
            FUZZ_REQUIRE(b.FocusedControlId(d) == IDC_EXIT, "the focus did not move to Exit");
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED),
                            reinterpret_cast<LPARAM>(start->GetSafeHwnd()));
        });
        backend.Queue([&](ui::HeadlessBackend& b, HWND d) {
            FUZZ_REQUIRE(b.IsControlEnabled(d, IDC_START), "START is disabled after the run");
            FUZZ_REQUIRE(b.FocusedControlId(d) == IDC_START, "START lacks the focus after the run");
            FUZZ_REQUIRE(b.IsWindowEnabled(d), "the dialog is disabled after the run");
            endChecked = true;
        });
        backend.QueueClick(IDC_EXIT);
        dlg.DoModal();

        FUZZ_REQUIRE(endChecked, "the dialog ended before the run was over");
        printer.CheckAllClosedOnce();
        g_lastRow = fuzz::CheckRun(printer, boxes);
        fuzz::SetFailContext(nullptr);
        backend.SetSink(nullptr);
    }
    ui::SetBackend(previous);
    return 0;
}
