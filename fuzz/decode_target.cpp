// The decoding of the replies, against the raw-byte rules of the wire: one
// reply of any content and any reported length, given to the status query,
// the ready wait, the ready check and the sensor and read-back commands.
//
// Input: the length the library reports, a time-out byte (x 20 ms), then
// the reply's bytes (zeros past the input's end).
#include "app/sensor_adjust_dlg.h"
#include "fuzz_check.h"
#include "fuzz_clock.h"
#include "byte_reader.h"
#include "platform/handle_object.h"
#include "protocol/printer_control.h"
#include "ui/headless/headless_backend.h"
#include "wire_rules.h"

#include <cstring>
#include <string>

namespace {

constexpr DWORD kReplyRoom = 80;

// A pipe pair that takes every write whole and answers every read with the
// same reply and reported length.
struct ReplyPipes {
    struct Pipe {
        HostPortHandle base;
        ReplyPipes* pipes;
    };

    ReplyPipes(const BYTE* reply, DWORD reported) : m_reply(reply), m_reported(reported) {
        link.m_hWritePipe = &m_out.base;
        link.m_hReadPipe = &m_in.base;
    }

    static ReplyPipes& Of(HANDLE self) { return *static_cast<Pipe*>(self)->pipes; }

    static int Write(HANDLE self, const void*, DWORD length, DWORD* written) {
        ++Of(self).writes;
        *written = length;
        return 1;
    }
    static int Read(HANDLE self, void* buffer, DWORD length, DWORD* read) {
        ReplyPipes& p = Of(self);
        ++p.reads;
        std::memcpy(buffer, p.m_reply, p.m_reported < length ? p.m_reported : length);
        *read = p.m_reported;
        return 1;
    }
    static void Close(HANDLE) {}

    static constexpr HostPortHandleOps kOps = {Write, Read, Close};

    const BYTE* m_reply;
    DWORD m_reported;
    Pipe m_out{{&kOps}, this};
    Pipe m_in{{&kOps}, this};
    int writes = 0;
    int reads = 0;
    CUsbPrinter link;   // last: its destructor closes the pipes above
};

template <typename T>
T Sentinel() {
    T value;
    std::memset(&value, 0xA5, sizeof value);
    return value;
}

template <typename T>
bool Same(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void CheckStatus(const BYTE* reply, DWORD reported, DWORD timeoutMs, CSensorAdjustDlg& dlg) {
    const bool whole = reported == fuzz::kStatusLength && fuzz::HasStatusSignature(reply);
    const bool busy = fuzz::StatusBusy(reply);
    const bool fit = fuzz::StatusFitForAdjustment(reply);

    // The query and the decoding of every field.
    {
        ReplyPipes pipes(reply, reported);
        fuzz::FuzzClock clock(0, 2 * fuzz::kStatusPauseMs);
        CPrinterControl control;
        const PrinterStatus before = Sentinel<PrinterStatus>();
        PrinterStatus status = before;
        FUZZ_REQUIRE(control.QueryStatus(&pipes.link, &status) == whole, "QueryStatus accepts a wrong reply or refuses a right one");
        if (!whole) {
            FUZZ_REQUIRE(Same(status, before), "a refused status reply changed the record");
            FUZZ_REQUIRE(control.m_nLastError == ERR_NOT_OPEN, "a refused status reply left code " +
                                                                std::to_string(control.m_nLastError));
        } else {
            FUZZ_REQUIRE(status.wStatus == (reply[4] << 8 | reply[5]), "wStatus");
            FUZZ_REQUIRE(status.bByte6Set == (reply[6] != 0 ? TRUE : FALSE), "bByte6Set");
            FUZZ_REQUIRE(status.bByte7Set == (busy ? TRUE : FALSE), "bByte7Set");
            FUZZ_REQUIRE(status.wWord14 == (reply[14] << 8 | reply[15]), "wWord14");
            FUZZ_REQUIRE(status.bByte34Bit0Clear == ((reply[34] & 0x01) == 0 ? TRUE : FALSE), "bByte34Bit0Clear");
            FUZZ_REQUIRE(status.bByte57Bit0Set == ((reply[57] & 0x01) != 0 ? TRUE : FALSE), "bByte57Bit0Set");
            FUZZ_REQUIRE(status.bByte38Bit5Clear == ((reply[38] & 0x20) == 0 ? TRUE : FALSE), "bByte38Bit5Clear");
            FUZZ_REQUIRE(status.bByte39Bit1Set == ((reply[39] & 0x02) != 0 ? TRUE : FALSE), "bByte39Bit1Set");
            FUZZ_REQUIRE(IsFitForAdjustment(status) == fit, "the fit state differs from the raw rules");
        }
        FUZZ_REQUIRE(CPrinterControl().QueryStatus(&pipes.link, nullptr) == whole, "QueryStatus without a record");
    }

    // The ready wait: one query unless the printer stays busy, then queries
    // 550 ms apart until one ends at or past the time-out.
    {
        ReplyPipes pipes(reply, reported);
        fuzz::FuzzClock clock(0, timeoutMs + fuzz::kPollPauseMs + fuzz::kStatusPauseMs);
        PrinterStatus status{};
        const int result = CPrinterControl().WaitReady(&pipes.link, &status, timeoutMs);
        int queries = 1;
        int expected = ERR_NOT_OPEN;
        if (whole) {
            expected = busy ? ERR_TIMEOUT : ERR_NONE;
            while (busy && fuzz::kStatusPauseMs + (fuzz::kStatusPauseMs + fuzz::kPollPauseMs) *
                                                      static_cast<DWORD>(queries - 1) < timeoutMs) {
                ++queries;
            }
        }
        FUZZ_REQUIRE(result == expected, "WaitReady gave " + std::to_string(result) + ", expected " +
                                        std::to_string(expected));
        FUZZ_REQUIRE(pipes.reads == queries, "WaitReady made " + std::to_string(pipes.reads) + " queries, expected " +
                                            std::to_string(queries));
    }

    // The ready check of the dialog, whose parameters are not loaded (a
    // time-out of 0: a busy printer is not ready).
    for (const BOOL checkState : {FALSE, TRUE}) {
        ReplyPipes pipes(reply, reported);
        fuzz::FuzzClock clock(0, fuzz::kStatusPauseMs);
        const bool ready = whole && !busy && (checkState == FALSE || fit);
        FUZZ_REQUIRE((dlg.IsReadyForAdjustment(&pipes.link, checkState) != FALSE) == ready,
                std::string("the ready check with the state test ") + (checkState ? "on" : "off"));
    }
}

// A command whose reply fills a record: the whole reply gives `decoded`, any
// other length leaves the record as it was.
template <typename Record, typename Command>
void CheckRecord(const char* name, const BYTE* reply, DWORD reported, fuzz::Cmd cmd, Command command,
                 const Record& decoded) {
    ReplyPipes pipes(reply, reported);
    const Record before = Sentinel<Record>();
    Record record = before;
    const bool whole = reported == fuzz::ReplyLength(cmd);
    FUZZ_REQUIRE(((pipes.link.*command)(&record) != FALSE) == whole,
                 std::string(name) + (whole ? " refused a whole reply" : " took a reply of the wrong length"));
    FUZZ_REQUIRE(Same(record, whole ? decoded : before),
                 std::string(name) + (whole ? " decoded other values than the wire's" : " changed its record"));
}

void CheckValues(const BYTE* reply, DWORD reported) {
    using fuzz::SensorValue;
    using fuzz::StoredValue;
    CheckRecord("ReadSensor", reply, reported, fuzz::Cmd::A67C, &CUsbPrinter::ReadSensor,
                SensorReading{SensorValue(reply, 0), SensorValue(reply, 1), SensorValue(reply, 2)});
    CheckRecord("ReadAdjustValues", reply, reported, fuzz::Cmd::A66E, &CUsbPrinter::ReadAdjustValues,
                AdjustValues{StoredValue(reply, 0), StoredValue(reply, 1), StoredValue(reply, 2),
                             StoredValue(reply, 3)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ByteReader input(data, size);
    const DWORD reported = input.Byte();
    const DWORD timeoutMs = input.Byte() * 20u;
    BYTE reply[kReplyRoom] = {};
    input.Bytes(reply, sizeof reply);

    ui::HeadlessBackend backend;
    ui::Backend* previous = ui::SetBackend(&backend);
    {
        CSensorAdjustDlg dlg;
        CheckStatus(reply, reported, timeoutMs, dlg);
        CheckValues(reply, reported);
    }
    ui::SetBackend(previous);
    return 0;
}
