// rx8140kt-diag's commands against every scenario of the simulated printer,
// beside the dialog's START on the same scenario; the replay of the traces
// they record, whole and edited.
#include "diag_harness.h"
#include "json_reader.h"

#include "diag/json_report.h"
#include "trace/quoted_text.h"
#include "sim/scenarios.h"
#include "trace/trace_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <unistd.h>

namespace {

using diag::Command;
using diag_tests::DiagResult;
using diag_tests::Json;
using diag_tests::JsonReader;
using diag_tests::Lines;

// The exit status of `adjust` on each named scenario.
const std::map<std::string, int> kAdjustExit = {
    {"success", 0},          {"no-printer", 2},   {"two-printers", 3},      {"never-ready", 1},
    {"unfit-status", 1},     {"sensor-error", 1}, {"readback-mismatch", 1}, {"stops-answering", 1},
    {"unplugged", 1},        {"read-pipe-fails", 2}, {"open-fails", 2},     {"vendor-refused", 2},
    {"ewu-fails", 4},
};

// The suite takes its parameters from here, so a scenario added to sim::NamedScenarios runs
// without a change in this code. Its adjust test then fails until kAdjustExit gets an entry for
// it.
std::vector<std::string> ScenarioNames() {
    std::vector<std::string> names;
    for (const sim::NamedScenario& named : sim::NamedScenarios()) names.push_back(named.name);
    return names;
}

// `name` must be one that ScenarioByName knows, since the result is dereferenced as it stands.
sim::Scenario Named(const std::string& name) { return *sim::ScenarioByName(name); }

// The dialog's timeline holds its message boxes as lines that start with "box ", which the
// command's wire lines do not have. Without them the writes, reads and sleeps of both runs can be
// compared in order.
Lines WithoutBoxes(const Lines& lines) {
    Lines out;
    for (const std::string& line : lines) {
        if (line.rfind("box ", 0) != 0) out.push_back(line);
    }
    return out;
}

// "IDS_SUCCESS" from the box line of the dialog's run; "" when none.
std::string BoxId(const Lines& lines) {
    for (const std::string& line : lines) {
        // For "box IDS_SUCCESS ..." the next space is at 15, so 15 - 4 = 11 characters are taken
        // from position 4. Without a second space the length is huge and substr stops at the end
        // of the line.
        if (line.rfind("box ", 0) == 0) return line.substr(4, line.find(' ', 4) - 4);
    }
    return "";
}

// Matches whole lines only: "verdict: fit" is not found in "verdict: fit for adjustment". The
// newline put in front lets the first line match as well; the last one needs its own newline at
// the end.
bool HasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// The first run of word characters (letters, digits, '_') that stands between
// `before` and `after` in `text`; "" when there is none.
std::string WordBetween(const std::string& text, const std::string& before, const std::string& after) {
    // With "count: 2 printers", "count: " and " printer", the word starts at 7 and ends at 8,
    // which gives "2". When `after` does not follow, the search goes on from the next place where
    // `before` occurs.
    for (std::size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
        const std::size_t start = at + before.size();
        std::size_t end = start;
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can have for bytes above 7F.
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
            ++end;
        }
        if (end > start && text.compare(end, after.size(), after) == 0) return text.substr(start, end - start);
    }
    return "";
}

// The whole line of `text` that starts with `start`; "" when none does.
std::string LineStartingWith(const std::string& text, const std::string& start) {
    // The newline in front shifts all positions by one, so the index of the newline found is the
    // index of the line's first character in `text`. In "a\nb" a search for "b" finds 2, and
    // text[2] is the b.
    const std::size_t at = ("\n" + text).find("\n" + start);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find('\n', at) - at);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // Goes on behind the inserted text, so a `to` that contains `from` is not replaced again
    // without end. `from` must not be empty.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// GoogleTest accepts no hyphen in a test name, so "no-printer" becomes "no_printer".
std::string Name(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// ---- adjust: the exit status of the table, the dialog's wire sequence ----

class EveryScenario : public ::testing::TestWithParam<std::string> {};

// Runs the command and the dialog on separate harnesses with the same scenario, so neither run
// sees a printer the other has already used.
TEST_P(EveryScenario, AdjustExitsAsTheTableSaysAndRunsTheDialogsSequence) {
    // Stops here for a name that is not in the table, as kAdjustExit.at would throw below.
    ASSERT_EQ(kAdjustExit.count(GetParam()), 1u) << "a scenario without an expected exit status";
    const DiagResult r = diag_tests::RunDiag(Named(GetParam()), diag_tests::Command(Command::Adjust));
    const Lines dialog = diag_tests::DialogRun(Named(GetParam()));

    EXPECT_EQ(r.exitStatus, kAdjustExit.at(GetParam())) << r.text;
    EXPECT_EQ(r.wire, WithoutBoxes(dialog)) << "the wire traffic and the pauses of the dialog's run";
    ASSERT_TRUE(r.report.outcome.has_value());
    EXPECT_EQ(r.report.outcome->idName, BoxId(dialog));
    // The box quoted as the box's text, no string id in the words, and after
    // every outcome but success a last line that says what to do.
    std::string box = r.report.outcome->text;
    // The command prints the box's text on a single line, so its line breaks become spaces before
    // the comparison.
    for (char& c : box) {
        if (c == '\n') c = ' ';
    }
    EXPECT_TRUE(HasLine(r.text, "the tool's box would say, under \"" + r.report.outcome->caption + "\": \"" + box + "\""))
        << r.text;
    EXPECT_EQ(r.text.find("IDS_"), std::string::npos) << r.text;
    // The search starts before the final newline, otherwise it would find that one. For "a\nb\n",
    // of size 4, it starts at 2 and finds 1, so the last line is "b\n".
    const std::size_t last = r.text.rfind('\n', r.text.size() - 2);
    const std::string lastLine = r.text.substr(last == std::string::npos ? 0 : last + 1);
    if (r.exitStatus == diag::kExitSuccess) {
        EXPECT_EQ(r.text.find("Next:"), std::string::npos) << r.text;
    } else {
        // rfind with position 0 looks at the start of the line only, so "Next: " further along in
        // it does not count.
        EXPECT_EQ(lastLine.rfind("Next: ", 0), 0u) << r.text;
    }
}

// A trace recorded by --trace holds every library call and every exchange
// that the library saw, and replays to the same requests and outcome
// through adjust and through the dialog.
TEST_P(EveryScenario, RecordedTraceReplaysThroughAdjustAndTheDialog) {
    // The scenario's name is part of the file name, so tests of different scenarios that run at
    // once do not write to the same trace.
    const std::string path = diag_tests::TracePath("replay-" + GetParam());
    int recordedExit;
    Lines recordedWire;
    Lines libraryView;
    {
        // This harness ends with the block, before a ReplayHarness sets its own backend. What is
        // needed later is therefore copied out of it. The trace object inside RunDiagOn is gone as
        // well by the time the file is read.
        app_tests::RunHarness h(Named(GetParam()));
        const DiagResult r = diag_tests::RunDiagOn(h.timeline, diag_tests::Command(Command::Adjust, false, path));
        recordedExit = r.exitStatus;
        recordedWire = r.wire;
        // Calls are added and sleeps left out, unlike in r.wire, because the trace holds what went
        // through the library and pauses do not.
        libraryView = h.timeline.Lines({sim::Event::Kind::Call, sim::Event::Kind::Write, sim::Event::Kind::Read});
    }
    const std::string trace = diag_tests::ReadFile(path);
    Lines traced;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        // Compares only the text of each entry, without its time stamp and bytes. Lines that do
        // not parse as trace lines are passed over.
        if (auto parsed = trace::ParseTraceLine(line)) traced.push_back(parsed->text);
    }
    EXPECT_EQ(traced, libraryView) << "the trace against what the library saw";

    {
        diag_tests::ReplayHarness replay(trace);
        const DiagResult r = diag_tests::RunDiagOn(replay.timeline, diag_tests::Command(Command::Adjust));
        EXPECT_EQ(r.exitStatus, recordedExit);
        EXPECT_EQ(r.wire, recordedWire);
        EXPECT_EQ(replay.reported, Lines{});
        // Equal requests and an empty report are not enough: steps left over would mean that the
        // tool stopped before the recording did.
        EXPECT_TRUE(replay.replay.Finished());
    }
    // The dialog's reference run goes against the printer model, with its boxes, and outside the
    // replay blocks, since it sets up a harness of its own.
    const Lines dialog = diag_tests::DialogRun(Named(GetParam()));
    {
        // A second replay from the start, as the first one has used up its steps.
        diag_tests::ReplayHarness replay(trace);
        EXPECT_EQ(diag_tests::DialogRunOn(replay.timeline, replay.backend), dialog);
        EXPECT_EQ(replay.reported, Lines{});
    }
}

// --json parses and carries the facts that the text shows.
TEST_P(EveryScenario, JsonCarriesTheFactsOfTheText) {
    diag::Options status = diag_tests::Command(Command::Status);
    status.wait = true;
    for (const diag::Options& text :
         {status, diag_tests::Command(Command::Adjust), diag_tests::Command(Command::Count),
          diag_tests::Command(Command::Restart)}) {
        // The two option sets differ in `json` alone, and each runs on its own harness, so any
        // difference between the results comes from the output form.
        diag::Options json = text;
        json.json = true;
        const DiagResult t = diag_tests::RunDiag(Named(GetParam()), text);
        const DiagResult j = diag_tests::RunDiag(Named(GetParam()), json);
        const std::string where = GetParam() + " " + diag::CommandName(text.command);
        EXPECT_TRUE(j.text.empty()) << where << ": --json prints nothing while it runs";
        const std::optional<Json> parsed = JsonReader::Parse(diag::ToJson(j.report));
        ASSERT_TRUE(parsed.has_value()) << where << ": " << diag::ToJson(j.report);
        const Json& o = *parsed;

        EXPECT_EQ(o["command"].string, diag::CommandName(text.command));
        EXPECT_EQ(o["exit_status"].number, t.exitStatus) << where;
        const std::string count = WordBetween(t.text, "count: ", " printer");
        // A count that the text does not show must be missing from the object; a 0 in its place
        // would claim that the printers were counted.
        if (!count.empty()) {
            EXPECT_EQ(o["count"].number, std::stod(count)) << where;
        } else {
            EXPECT_FALSE(o.Has("count")) << where;
        }
        const std::string box = LineStartingWith(t.text, "the tool's box would say, under ");
        if (!box.empty()) {
            EXPECT_NE(box.find(o["outcome"]["caption"].string), std::string::npos) << where;
        } else {
            EXPECT_FALSE(o.Has("outcome")) << where;
        }
        // The key may be present and false, so presence and value are tested together against the
        // line that says the restart was sent.
        EXPECT_EQ(o.Has("restart") && o["restart"].boolean,
                  !LineStartingWith(t.text, "restarting the printer (BREBOOT-PRINTER): sent").empty())
            << where;
        EXPECT_EQ(o.Has("next"), !LineStartingWith(t.text, "Next: ").empty()) << where;
        // Checked in both directions: "fit" needs the line on fitness, any other verdict must not
        // have it, and without a verdict the text may not mention one.
        if (o.Has("verdict")) {
            EXPECT_EQ(o["verdict"].string == "fit", HasLine(t.text, "verdict: fit for adjustment")) << where;
        } else {
            EXPECT_EQ(t.text.find("verdict:"), std::string::npos) << where;
        }
        // The comparison line by line is confined to status; for the other commands it is skipped
        // even if their report has conditions.
        if (o.Has("conditions") && text.command == Command::Status) {
            ASSERT_EQ(o["conditions"].array.size(), kReadyConditionCount);
            const bool busy = o["verdict"].string == "busy";
            for (const Json& c : o["conditions"].array) {
                // While the printer is busy its conditions are not judged yet, so a false one
                // reads "would fail" and not "FAIL".
                const std::string mark = busy ? (c["pass"].boolean ? "would pass" : "would fail")
                                              : (c["pass"].boolean ? "pass" : "FAIL");
                // Rebuilds the text's line from the JSON fields, for example "  4 FAIL: ...". The
                // number is cast to int because to_string of a double would print 4.000000.
                const std::string line = "  " + std::to_string(static_cast<int>(c["number"].number)) + " " + mark +
                                         ": " + c["description"].string;
                EXPECT_TRUE(HasLine(t.text, line)) << where << ": " << line << "\n" << t.text;
                // The bytes given on their own must be those quoted in the description: "01" has
                // to appear as " 01," in "(byte 57 is 01, bit 0 set, ...)".
                EXPECT_NE(c["description"].string.find(" " + c["bytes"].string + ","), std::string::npos)
                    << where << ": " << c["description"].string;
            }
        }
    }
}

// status speaks in plain words: no field name of the decoded status, the
// restart (or why there is none) stated, and a busy printer shown as busy,
// with --wait suggested, and its conditions not as failures.
TEST_P(EveryScenario, StatusSaysInPlainWordsWhatItFoundAndWhetherItRestarted) {
    const char* const fieldNames[] = {"wStatus",          "bByte6Set",      "bByte7Set",        "wWord14",
                                      "bByte34Bit0Clear", "bByte57Bit0Set", "bByte38Bit5Clear", "bByte39Bit1Set"};
    for (const bool wait : {false, true}) {
        diag::Options options = diag_tests::Command(Command::Status);
        options.wait = wait;
        const DiagResult t = diag_tests::RunDiag(Named(GetParam()), options);
        const std::string where = GetParam() + (wait ? " status --wait" : " status");
        for (const char* field : fieldNames) {
            EXPECT_EQ(t.text.find(field), std::string::npos) << where << ": " << field << "\n" << t.text;
        }

        const std::string restart = LineStartingWith(t.text, "restarting the printer");
        // Searches again from one character past the start of the line found, so a hit means a
        // second line on the restart.
        EXPECT_EQ(t.text.find("restarting the printer", t.text.find(restart) + 1), std::string::npos)
            << where << ": one line";
        // A report that says nothing about a restart is treated like one that says no; the text
        // then has to give one of the two accepted reasons.
        if (t.report.restart.value_or(false)) {
            EXPECT_EQ(restart, "restarting the printer (BREBOOT-PRINTER): sent; it restarts, as the tool restarts it "
                               "after every wake-up")
                << where;
            EXPECT_NE(LineStartingWith(t.text, "waking the printer (EWU): done; it is restarted at the end"), "")
                << where;
        } else {
            EXPECT_TRUE(restart == "restarting the printer: not done; no printer was opened" ||
                        restart == "restarting the printer: not done; the wake-up did not go out, so the printer "
                                   "is left as it is")
                << where << ": " << restart;
        }

        const std::string verdict = LineStartingWith(t.text, "verdict: ");
        // VerdictName gives a C string, so one side is made a std::string; comparing two C strings
        // with == would compare their addresses.
        const bool busy = t.report.verdict && diag::VerdictName(*t.report.verdict) == std::string("busy");
        // Compares two bools, so it fails both for a busy printer not called busy and for another
        // verdict worded as busy.
        EXPECT_EQ(verdict.find("the printer is busy") != std::string::npos ||
                      verdict.find("the printer stayed busy") != std::string::npos,
                  busy)
            << where << ": " << verdict;
        if (busy) {
            // Expected in both passes of the loop, so the text suggests --wait even after a run
            // that has waited and found the printer still busy.
            EXPECT_NE(verdict.find("'rx8140kt-diag status --wait'"), std::string::npos) << where << ": " << verdict;
            EXPECT_TRUE(HasLine(t.text, "busy: yes (byte 7 is 01)")) << where;
            // All seven lines have to be there, each in the "would" form, whatever the busy reply
            // holds.
            for (int n = 1; n <= 7; ++n) {
                const std::string number = "  " + std::to_string(n);
                EXPECT_EQ(LineStartingWith(t.text, number + " FAIL: "), "") << where << "\n" << t.text;
                EXPECT_EQ(LineStartingWith(t.text, number + " pass: "), "") << where << "\n" << t.text;
                EXPECT_NE(LineStartingWith(t.text, number + " would "), "") << where << "\n" << t.text;
            }
        }
    }
}

// Name builds the last part of each test's name, as in Scenarios/EveryScenario.<test>/no_printer.
INSTANTIATE_TEST_SUITE_P(Scenarios, EveryScenario, ::testing::ValuesIn(ScenarioNames()), Name);

// ---- status: each of the seven conditions on its own ----

struct ConditionCase {
    int number;           // 1..7, as the ready check tests them
    std::size_t offset;   // the byte of the fit reply that is changed
    BYTE value;
    const char* says;     // the condition's line after "FAIL: "
};

TEST(Status, NamesEachConditionThatFails) {
    // Each row changes one byte of a reply that is otherwise fit, so exactly one condition can
    // fail. Byte 38 set to DF, for instance, has every bit set except bit 5, the one condition 6
    // wants set.
    const ConditionCase cases[] = {
        {1, 5, 0x01,
         "the printer reports a state other than the one fit for adjustment (bytes 4 and 5 are 21 01, want 21 00 "
         "or 28 00)"},
        {2, 15, 0xFE,
         "the second status word has a value other than the one fit for adjustment (bytes 14 and 15 are FF FE, "
         "want FF FF)"},
        {3, 57, 0x01, "a flag that must be off is on (byte 57 is 01, bit 0 set, want bit 0 clear)"},
        {4, 34, 0x00, "a flag that must be on is off (byte 34 is 00, bit 0 clear, want bit 0 set)"},
        {5, 39, 0x02, "a flag that must be off is on (byte 39 is 02, bit 1 set, want bit 1 clear)"},
        {6, 38, 0xDF, "a flag that must be on is off (byte 38 is DF, bit 5 clear, want bit 5 set)"},
        {7, 6, 0x01, "a flag that must be off is on (byte 6 is 01, want 00)"},
    };
    for (const ConditionCase& c : cases) {
        sim::Scenario scenario;
        // A scenario's default status is the fit reply, so only this byte differs from it. With 01
        // at offset 5, bytes 4 and 5 become 21 01, neither of the pairs that condition 1 accepts.
        scenario.status[c.offset] = c.value;
        const DiagResult t = diag_tests::RunDiag(scenario, diag_tests::Command(Command::Status));
        const DiagResult j = diag_tests::RunDiag(scenario, diag_tests::Command(Command::Status, true));
        const std::string where = "condition " + std::to_string(c.number);

        EXPECT_EQ(t.exitStatus, 1) << where;
        EXPECT_TRUE(HasLine(t.text, "verdict: not fit for adjustment: condition " + std::to_string(c.number) +
                                        " fails"))
            << where << "\n" << t.text;
        // Expects a line for each condition, also for those after the failing one: the report does
        // not stop at the first failure as a plain yes-or-no check could.
        for (int n = 1; n <= 7; ++n) {
            const std::string line = "  " + std::to_string(n) + (n == c.number ? " FAIL: " : " pass: ");
            EXPECT_NE(LineStartingWith(t.text, line), "") << where << ": no line '" << line << "'\n" << t.text;
        }
        EXPECT_TRUE(HasLine(t.text, "  " + std::to_string(c.number) + " FAIL: " + c.says)) << where << "\n" << t.text;
        const Json o = *JsonReader::Parse(diag::ToJson(j.report));
        EXPECT_EQ(o["verdict"].string, "not-fit") << where;
        // The JSON has to show the same pattern as the text, with `pass` false for the changed
        // condition and true for the other six.
        for (const Json& condition : o["conditions"].array) {
            EXPECT_EQ(condition["pass"].boolean, static_cast<int>(condition["number"].number) != c.number) << where;
        }
    }
    // Several at once are named together.
    sim::Scenario several;
    several.status[34] = 0x00;
    several.status[38] = 0xDF;
    EXPECT_TRUE(HasLine(diag_tests::RunDiag(several, diag_tests::Command(Command::Status)).text,
                        "verdict: not fit for adjustment: conditions 4 and 6 fail"));
    // Added to the two changes made above, so three conditions fail now. Condition 1 is changed
    // last but named first, because the list goes by number; commas separate the names, with "and"
    // before the last.
    several.status[5] = 0x01;
    EXPECT_TRUE(HasLine(diag_tests::RunDiag(several, diag_tests::Command(Command::Status)).text,
                        "verdict: not fit for adjustment: conditions 1, 4 and 6 fail"));
}

TEST(Status, ReportsTheReplyItsFieldsAndTheVerdict) {
    struct Case {
        const char* name;
        sim::Scenario scenario;
        bool wait;
        int exitStatus;
        const char* verdict;
        // How many GD0 requests the wire must show. With two busy replies and --wait there are 3:
        // two answered busy and one answered ready.
        std::size_t queries;
    };
    sim::Scenario busy;
    busy.busyReplies = 2;
    sim::Scenario wrongSignature;
    // The number picks the GD0 reply that gets the wrong signature, here the first, so the only
    // query of this case fails.
    wrongSignature.fault = {sim::FaultKind::WrongSignature, "GD0", 1};
    const Case cases[] = {
        {"fit", {}, false, 0, "fit", 1},
        {"busy, one query", busy, false, 1, "busy", 1},
        {"busy, then ready with --wait", busy, true, 0, "fit", 3},
        {"wrong signature", wrongSignature, false, 1, "query-failed", 1},
    };
    for (const Case& c : cases) {
        diag::Options options = diag_tests::Command(Command::Status);
        options.wait = c.wait;
        const DiagResult r = diag_tests::RunDiag(c.scenario, options);
        EXPECT_EQ(r.exitStatus, c.exitStatus) << c.name << "\n" << r.text;
        // Fatal, because the optional verdict is dereferenced on the next line.
        ASSERT_TRUE(r.report.verdict.has_value()) << c.name;
        EXPECT_STREQ(diag::VerdictName(*r.report.verdict), c.verdict) << c.name;
        const auto gd0 = std::count(r.wire.begin(), r.wire.end(), "write GD0 10/10");
        EXPECT_EQ(static_cast<std::size_t>(gd0), c.queries) << c.name;
        // Left as a run that stopped at its ready check leaves it.
        EXPECT_EQ(r.wire.back(), "write BREBOOT-PRINTER 16/16") << c.name;
        // Status must stay a query: vM, which an adjustment sends after its ready check, may not
        // appear even when the printer is fit.
        EXPECT_EQ(std::count(r.wire.begin(), r.wire.end(), "write vM 4/4"), 0) << c.name;
    }
    const DiagResult fit = diag_tests::RunDiag({}, diag_tests::Command(Command::Status));
    // The row for bytes 0 to 15 of the fit reply. It shows 21 00 at bytes 4 and 5 and FF FF at 14
    // and 15, the values that conditions 1 and 2 want; byte 7 is 00, so the printer is not busy.
    EXPECT_TRUE(HasLine(fit.text, "   0  E4 47 44 30 21 00 00 00 00 00 00 00 00 00 FF FF")) << fit.text;
    EXPECT_TRUE(HasLine(fit.text, "busy: no (byte 7 is 00)")) << fit.text;
    const DiagResult bad = diag_tests::RunDiag(wrongSignature, diag_tests::Command(Command::Status));
    // The fourth byte is 31 here and 30 in the fit reply, and the text has to show the bytes that
    // actually came.
    EXPECT_NE(bad.text.find("the reply begins E4 47 44 31"), std::string::npos) << bad.text;
}

// The bytes shown and the fields decoded from them are of one reply: a
// reply with the wrong signature after a busy one is not decoded with the
// busy one's fields, nor judged by its conditions.
TEST(Status, BytesFieldsAndConditionsAreOfTheSameReply) {
    sim::Scenario scenario;
    scenario.busyReplies = 1;
    scenario.status[34] = 0x00;   // condition 4 fails in the busy reply
    // The first GD0 reply is the busy one and the second is spoiled, so both kinds occur in one
    // run.
    scenario.fault = {sim::FaultKind::WrongSignature, "GD0", 2};
    diag::Options options = diag_tests::Command(Command::Status);
    // Needed for the second query: without it the command stops at the busy reply and the spoiled
    // one is never read.
    options.wait = true;
    const DiagResult t = diag_tests::RunDiag(scenario, options);
    EXPECT_TRUE(HasLine(t.text, "verdict: not fit for adjustment: the status query failed")) << t.text;
    // The 31 in fourth place shows that this is the second reply; the busy one before it had 30
    // there.
    EXPECT_TRUE(HasLine(t.text, "   0  E4 47 44 31 21 00 00 00 00 00 00 00 00 00 FF FF")) << t.text;
    EXPECT_EQ(t.text.find("busy:"), std::string::npos) << t.text;
    EXPECT_EQ(t.text.find("conditions of the ready check:"), std::string::npos) << t.text;

    options.json = true;
    const Json o = *JsonReader::Parse(diag::ToJson(diag_tests::RunDiag(scenario, options).report));
    EXPECT_EQ(o["verdict"].string, "query-failed");
    // The keys must be absent altogether, since fields of the busy reply beside a failed query
    // would describe two different replies.
    EXPECT_FALSE(o.Has("status"));
    EXPECT_FALSE(o.Has("conditions"));
}

// status --wait goes as far as the dialog's run when that stops at its ready check.
TEST(Status, WaitIsTheRunUpToItsReadyCheck) {
    // In both scenarios the dialog itself stops at the ready check, so its whole run can be
    // compared with status --wait. In a scenario that passes the check the dialog would go on to
    // the adjustment.
    for (const char* name : {"unfit-status", "never-ready"}) {
        diag::Options options = diag_tests::Command(Command::Status);
        options.wait = true;
        const DiagResult r = diag_tests::RunDiag(Named(name), options);
        EXPECT_EQ(r.wire, WithoutBoxes(diag_tests::DialogRun(Named(name)))) << name;
        EXPECT_EQ(r.exitStatus, 1) << name;
    }
}

// ---- count and reboot ----

TEST(CountAndReboot, TouchOnlyWhatTheyNeed) {
    for (int printers : {0, 1, 2}) {
        sim::Scenario scenario;
        scenario.printers = printers;
        const DiagResult count = diag_tests::RunDiag(scenario, diag_tests::Command(Command::Count));
        EXPECT_EQ(count.exitStatus, 0) << printers;
        EXPECT_EQ(count.report.count, printers);
        // Counting must leave the printers alone: no write, no read and no pause, however many are
        // attached.
        EXPECT_TRUE(count.wire.empty()) << printers;

        const DiagResult reboot = diag_tests::RunDiag(scenario, diag_tests::Command(Command::Restart));
        // Unlike count, which succeeds for any number, a restart needs exactly one printer: none
        // gives 2, several give 3, and in both cases nothing is sent.
        EXPECT_EQ(reboot.exitStatus, printers == 1 ? 0 : printers == 0 ? 2 : 3) << printers;
        EXPECT_EQ(reboot.wire, printers == 1 ? Lines{"write BREBOOT-PRINTER 16/16"} : Lines{}) << printers;
    }
    sim::Scenario unplugged;
    // Lets the first restart request fail as a write. The printer was found and opened, so the
    // exit status is 1 and not the 2 for no printer.
    unplugged.fault = {sim::FaultKind::FailedWrite, "BREBOOT-PRINTER", 1};
    EXPECT_EQ(diag_tests::RunDiag(unplugged, diag_tests::Command(Command::Restart)).exitStatus, 1);
}

// ---- a library whose transfers report more bytes than were asked for ----

// The printer model behind pipe handles that add 64 KiB to the count of
// every write or of every read, as a faulty interface library might.
class OverReportingPipes {
public:
    // m_harness is built before this body runs, so the pointer saved here is the one in place
    // while the harness is up. Replacing it in g_usbLib sends every later open of a pipe through
    // OpenBulk.
    explicit OverReportingPipes(bool writes) : m_writes(writes) {
        g_self = this;
        m_openBulk = g_usbLib.m_pfnUsbOpenBulk;
        g_usbLib.m_pfnUsbOpenBulk = OpenBulk;
    }
    ~OverReportingPipes() {
        // Runs before the members are destroyed, so the original pointer is back while the harness
        // still exists.
        g_usbLib.m_pfnUsbOpenBulk = m_openBulk;
        g_self = nullptr;
    }
    // A copy would put the pointer back a second time and clear g_self while the first object
    // still needs it.
    OverReportingPipes(const OverReportingPipes&) = delete;
    OverReportingPipes& operator=(const OverReportingPipes&) = delete;

    sim::Timeline& Timeline() { return m_harness.timeline; }

private:
    // Large enough that a copy of the reported length would run far past a small buffer: a 4-byte
    // write reports 65540, a 72-byte read 65608.
    static constexpr DWORD kExtra = 0x10000;
    struct Pipe {
        // Must come first, since the handle given out is the address of the Pipe and is used both
        // as a HostPortHandle and, in Inner, as a Pipe.
        HostPortHandle base;
        HANDLE inner;
    };
    static HANDLE Inner(HANDLE self) { return static_cast<Pipe*>(self)->inner; }
    static int Write(HANDLE self, const void* data, DWORD length, DWORD* written) {
        const BOOL ok = WriteFile(Inner(self), data, length, written, nullptr);
        // Raised only after the inner transfer, so the printer model sees a normal exchange and
        // the result is still success; nothing but the count is wrong.
        if (g_self->m_writes) *written += kExtra;
        return ok;
    }
    static int Read(HANDLE self, void* buffer, DWORD length, DWORD* read) {
        const BOOL ok = ReadFile(Inner(self), buffer, length, read, nullptr);
        // The opposite test to the one in Write: an object falsifies either its writes or its
        // reads, never both, so each direction is tested alone.
        if (!g_self->m_writes) *read += kExtra;
        return ok;
    }
    // Closes the wrapped handle only. The Pipe itself stays in m_pipes until the whole object
    // goes.
    static void Close(HANDLE self) { CloseHandle(Inner(self)); }
    static constexpr HostPortHandleOps kOps = {Write, Read, Close};

    static HANDLE WINAPI OpenBulk(LPCSTR pipe, DWORD index) {
        const HANDLE inner = g_self->m_openBulk(pipe, index);
        // A failed open is passed on unwrapped, so that the caller can still recognise the invalid
        // value.
        if (inner == INVALID_HANDLE_VALUE) return inner;
        // Held by unique_ptr because the address is the caller's handle: it has to stay the same
        // when the vector grows for the next pipe.
        g_self->m_pipes.push_back(std::make_unique<Pipe>(Pipe{{&kOps}, inner}));
        return g_self->m_pipes.back().get();
    }

    // The operations and OpenBulk are plain functions without an object, so they reach it through
    // this pointer. Only one instance may exist at a time.
    static inline OverReportingPipes* g_self = nullptr;
    bool m_writes;
    app_tests::RunHarness m_harness;
    PFN_UsbOpenBulk m_openBulk = nullptr;
    std::vector<std::unique_ptr<Pipe>> m_pipes;
};

// A count above the length asked is a failed transfer: the trace, which
// copies what was read, never reaches past the reply's buffer.
TEST(OverReportedCount, IsAFailedTransferBeforeTheTraceSeesIt) {
    // EWU is the first write, so with false write counts the run ends there with 4. With false
    // read counts EWU goes through, and the first read, the GD0 reply, fails with 1.
    for (const bool write : {true, false}) {
        OverReportingPipes pipes(write);
        const std::string path = diag_tests::TracePath(write ? "over-reported-write" : "over-reported-read");
        const DiagResult r = diag_tests::RunDiagOn(pipes.Timeline(), diag_tests::Command(Command::Status, false, path));
        const std::string trace = diag_tests::ReadFile(path);
        EXPECT_EQ(r.exitStatus, write ? 4 : 1) << r.text;
        EXPECT_NE(trace.find(write ? "write EWU fail" : "read GD0 fail"), std::string::npos) << trace;
    }
}

// ---- the trace file: never the recording replayed, every write checked ----

// The recording that HOSTPORT_SIM_REPLAY names, under any of its names, is
// refused as the trace before it is opened; it stays as it was.
TEST(TraceFile, TheReplayedRecordingIsRefusedUnderAnyName) {
    const std::string recording = diag_tests::TracePath("recording");
    // One valid trace line is enough, as its text is compared afterwards to see that the file was
    // not emptied or written to.
    const std::string text = "     1.000  SetVenderID(0x1209) -> 1\n";
    diag_tests::WriteFile(recording, text);
    const std::string linked = recording + ".link";
    // symlink fails when the name exists, so a link left over from an earlier run is removed
    // first.
    std::remove(linked.c_str());
    ASSERT_EQ(symlink(recording.c_str(), linked.c_str()), 0);
    // The same file with "/./" in its path: comparing the two names as text would take it for
    // another file.
    const std::string spelt = std::string(RX_DIAG_TEST_DIR) + "/./" + recording.substr(recording.rfind('/') + 1);
    ASSERT_EQ(setenv("HOSTPORT_SIM_REPLAY", recording.c_str(), 1), 0);
    for (const std::string& trace : {recording, linked, spelt}) {
        const DiagResult r = diag_tests::RunDiag({}, diag_tests::Command(Command::Count, false, trace));
        EXPECT_EQ(r.exitStatus, diag::kExitUsage) << trace;
        EXPECT_EQ(r.report.error, "the trace file " + trace::Quoted(trace) +
                                      " is the recording that HOSTPORT_SIM_REPLAY plays back");
        EXPECT_EQ(r.wire, Lines{}) << "nothing ran";
        // Opening a file for writing would have cut it to nothing, so unchanged content shows that
        // the refusal came before the open.
        EXPECT_EQ(diag_tests::ReadFile(recording), text);
    }
    // Another file is traced as usual.
    EXPECT_EQ(diag_tests::RunDiag({}, diag_tests::Command(Command::Count, false, recording + ".new")).exitStatus, 0);
    // The variable belongs to the whole process and would otherwise reach the tests that run after
    // this one.
    unsetenv("HOSTPORT_SIM_REPLAY");
    std::remove(linked.c_str());
}

// A trace that cannot be created, or not even take its header, is refused
// with the system's reason before the command starts.
TEST(TraceFile, UnwritableTraceIsRefusedWithTheReason) {
    // The first path fails when the file is opened. /dev/full opens normally and fails only when
    // data is written, so it shows that the result of writing the header is checked too.
    const struct {
        const char* path;
        const char* error;
    } cases[] = {
        {"/nonexistent/folder/trace", "No such file or directory"},
        {"/dev/full", "No space left on device"},
    };
    for (const auto& c : cases) {
        const DiagResult r = diag_tests::RunDiag({}, diag_tests::Command(Command::Count, false, c.path));
        EXPECT_EQ(r.exitStatus, diag::kExitOutputError) << c.path;
        EXPECT_EQ(r.report.error, std::string("cannot write the trace file '") + c.path + "': " + c.error);
        EXPECT_FALSE(r.report.count.has_value()) << "the command ran";
    }
}

// ---- an edited trace: the replay says where it parts from the tool ----

struct EditCase {
    const char* name;
    const char* line;         // the first trace line of this text (stamp and bytes aside) that holds `from`
    const char* from;         // replaced in that line; nullptr: the line is dropped
    const char* to;
    const char* reported;     // part of the one line on the divergence
    int exitStatus;
};

TEST(Replay, EditedTraceIsReportedWhereItDiffers) {
    // "Written" is what the tool sends, "recorded" what the edited trace holds. The changed reply
    // shows one step later, when the tool sends vM where the recording goes on with a60E. Without
    // the last restart the exit status stays 0, because the adjustment is complete by then.
    const EditCase cases[] = {
        {"a request changed", "write a60E 22/22", "CE 04 9A 03", "CF 04 9A 03",
         "write a60E differs from line LINE (write a60E 22/22) at byte 14: CE written, CF recorded", 1},
        {"a reply changed", "read a67C 12/12", "04 CE 03 9A 04 E6", "80 80 80 80 80 80",
         "write vM differs from line NEXT (write a60E 22/22) at byte 1: 76 written, 61 recorded", 1},
        {"the end cut off", "write BREBOOT-PRINTER 16/16", nullptr, nullptr,
         "write BREBOOT-PRINTER (1B 42 52 45 42 4F 4F 54 2D 50 52 49 4E 54 45 52) comes after the end of the "
         "recording",
         0},
        {"a call changed", "UsbOpenCont(0, 0) -> ok", "UsbOpenCont(0, 0)", "UsbOpenCont(1, 0)",
         "UsbOpenCont(0, 0) differs from the recording at line LINE (UsbOpenCont(1, 0) -> ok)", 2},
    };
    const std::string path = diag_tests::TracePath("edited");
    {
        // Each edit starts from the same complete recording of a successful run, made once here,
        // so that only the edit can cause a divergence.
        app_tests::RunHarness h(Named("success"));
        ASSERT_EQ(diag_tests::RunDiagOn(h.timeline, diag_tests::Command(Command::Adjust, false, path)).exitStatus, 0);
    }
    const std::string trace = diag_tests::ReadFile(path);
    for (const EditCase& c : cases) {
        std::istringstream in(trace);
        std::string edited;
        int number = 0;
        int editedLine = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            const auto parsed = trace::ParseTraceLine(line);
            // `from` is sought in the raw line because the parsed text lacks the bytes. This picks
            // the right one of several equal entries: of the a67C reads, the first that holds the
            // bytes to be replaced.
            if (editedLine == 0 && parsed && parsed->text == c.line &&
                (c.from == nullptr || line.find(c.from) != std::string::npos)) {
                editedLine = number;
                // Leaves the line out of `edited`; `number` goes on counting the lines of the
                // original trace.
                if (c.from == nullptr) continue;
                const std::size_t at = line.find(c.from);
                ASSERT_NE(at, std::string::npos) << c.name;
                line.replace(at, std::string(c.from).size(), c.to);
            }
            edited += line + "\n";
        }
        ASSERT_NE(editedLine, 0) << c.name;
        std::string expected = c.reported;
        expected = ReplaceAll(expected, "LINE", std::to_string(editedLine));
        expected = ReplaceAll(expected, "NEXT", std::to_string(editedLine + 1));

        diag_tests::ReplayHarness replay(edited);
        const DiagResult r = diag_tests::RunDiagOn(replay.timeline, diag_tests::Command(Command::Adjust));
        // Exactly one line, although what follows a divergence may not match either: the replay
        // reports the first difference and no more.
        ASSERT_EQ(replay.reported.size(), 1u) << c.name;
        EXPECT_EQ(replay.reported.front(), "replay: " + expected) << c.name;
        EXPECT_EQ(r.exitStatus, c.exitStatus) << c.name << "\n" << r.text;
    }
}

// std::string can repeat a single character only; this repeats a longer piece, such as the four
// visible characters of an escaped zero byte.
std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// What a trace line is refused for, with the line's number; the bad text
// quoted, escaped and cut, so that the one line stays one readable line.
TEST(Replay, UnreadableTracesAreRefusedWithTheLine) {
    const std::string vendor = "     1.000  SetVenderID(0x1209) -> 1\n";
    // The 80-byte read carries all its 80 bytes, so only 80 against 72 can refuse it. 4294967300
    // is 2^32 + 4 and would pass as 4/4 if it wrapped. The cut at 100 counts escaped characters,
    // so 25 zero bytes of four characters each are shown, while the size in brackets is that of
    // the raw line.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"# only a comment\n", "the trace records no library call and no exchange"},
        {vendor + "not a trace line\n", "line 2 is not a trace line: 'not a trace line'"},
        {"     1.000  write GD0 ten  1B 47\n", "line 1 is not a transfer: 'write GD0 ten'"},
        {"     1.000  write GD0 10/10  1B 4\n", "line 1 is not a trace line: '     1.000  write GD0 10/10  1B 4'"},
        // More moved than asked for (a read of 80 bytes into a buffer of 72).
        {"     1.000  read GD0 80/72  " + trace::HexBytes(std::vector<BYTE>(80, 0xE4)),
         "line 1 is not a transfer: 'read GD0 80/72'"},
        {"     1.000  write EWU 5/4  1B 45 57 55\n", "line 1 is not a transfer: 'write EWU 5/4'"},
        // Counts that wrap past 32 bits, are signed or spaced.
        {"     1.000  write EWU 4294967300/4  1B 45 57 55\n", "line 1 is not a transfer: 'write EWU 4294967300/4'"},
        {"     1.000  read GD0 -4/72\n", "line 1 is not a transfer: 'read GD0 -4/72'"},
        {"     1.000  read GD0 +72/72\n", "line 1 is not a transfer: 'read GD0 +72/72'"},
        {"     1.000  write EWU 4/4 more  1B 45 57 55\n", "line 1 is not a transfer: 'write EWU 4/4 more'"},
        {vendor + "     2.000  SetVenderID(0x1209) -> -1\n",
         "line 2 is not a library call with its result: 'SetVenderID(0x1209) -> -1'"},
        {"     1.000  UsbOpenCont(0, 0) -> maybe\n",
         "line 1 is not a library call with its result: 'UsbOpenCont(0, 0) -> maybe'"},
        // Times that are not the milliseconds a trace writes.
        {"nan  SetVenderID(0x1209) -> 1\n", "line 1 is not a trace line: 'nan  SetVenderID(0x1209) -> 1'"},
        {"-1.000  SetVenderID(0x1209) -> 1\n", "line 1 is not a trace line: '-1.000  SetVenderID(0x1209) -> 1'"},
        {"1e3  SetVenderID(0x1209) -> 1\n", "line 1 is not a trace line: '1e3  SetVenderID(0x1209) -> 1'"},
        {"4294967296.000  SetVenderID(0x1209) -> 1\n",
         "line 1 is not a trace line: '4294967296.000  SetVenderID(0x1209) -> 1'"},
        // Control characters escaped, a long line cut, an overlong one refused.
        {vendor + "\x1B[2J\x07\r\n", "line 2 is not a trace line: '\\x1B[2J\\x07\\r'"},
        {vendor + std::string(150, 'x'), "line 2 is not a trace line: '" + std::string(100, 'x') + "'... (150 bytes)"},
        {vendor + std::string(150, '\0'), "line 2 is not a trace line: '" + Repeated("\\x00", 25) + "'... (150 bytes)"},
        {vendor + std::string(5000, 'x') + "\n" + vendor, "line 2 is longer than 4096 bytes"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(sim::ReplayPrinter::Parse(c.text, &error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
    // The whole trace is bounded as well.
    std::string error;
    // Each line added below has 2 + 4000 + 1 = 4003 bytes, under the limit of 4096 for one line,
    // so only the limit on the whole trace can refuse this one.
    std::string huge = vendor;
    while (huge.size() <= sim::ReplayPrinter::kMaxTraceBytes) huge += "# " + std::string(4000, '.') + "\n";
    EXPECT_FALSE(sim::ReplayPrinter::Parse(huge, &error));
    EXPECT_EQ(error, "the trace is longer than 8388608 bytes");
    // The milliseconds as they are written, fraction or none.
    const auto steps = sim::ReplayPrinter::Parse("4294967295.999  SetVenderID(0x1209) -> 1\n7  SetProductID(0x0001, 1)\n",
                                                 &error);
    // The first time is the last millisecond before 4294967296.000, which is refused above, so the
    // two mark the limit from both sides.
    ASSERT_TRUE(steps) << error;
    // The second line has no "->" part and still counts as a step: a call without a result is
    // accepted.
    EXPECT_EQ(steps->size(), 2u);
}

// ---- the command line ----

// What the library wrote goes into the JSON as it is when it is UTF-8, and
// with U+FFFD for each byte that is not, so that the object still parses.
TEST(Json, LibraryMessagesInAnotherEncodingStillGiveValidJson) {
    diag::Report report;
    report.command = "count";
    // The first message is valid UTF-8 and stays as it is. In the second, E9, FF and the cut-off
    // C3 are each replaced. The third holds an encoded surrogate of three bytes and an overlong
    // form of two, which gives five replacements, one for each byte and not one for each sequence.
    report.libraryMessages = {"caf\xc3\xa9 \xe2\x82\xac", "caf\xe9 \xff\xc3", "\xed\xa0\x80 \xc0\xaf"};
    const std::string json = diag::ToJson(report);
    EXPECT_NE(json.find("\"library_messages\": [\"caf\xc3\xa9 \xe2\x82\xac\", \"caf\\ufffd \\ufffd\\ufffd\", "
                        "\"\\ufffd\\ufffd\\ufffd \\ufffd\\ufffd\"]"),
              std::string::npos)
        << json;
}

// Each step of a whole adjustment carries its own name, and the vM steps
// their mode.
TEST(Json, StepsOfAWholeAdjustmentAreNamedInOrder) {
    const DiagResult r = diag_tests::RunDiag({}, diag_tests::Command(Command::Adjust, true));
    const Json o = *JsonReader::Parse(diag::ToJson(r.report));
    std::vector<std::string> names;
    for (const Json& step : o["steps"].array) {
        const std::string name = step["step"].string;
        names.push_back(name);
        // `mode` is expected on the two vM steps and must be absent from all the others, so a step
        // cannot carry a meaningless 0.
        EXPECT_EQ(step.Has("mode"), name == "vM on" || name == "vM off") << name;
        if (step.Has("mode")) {
            EXPECT_EQ(step["mode"].number, name == "vM on" ? 1 : 0);
        }
    }
    const std::vector<std::string> expected = {"count",        "open",        "EWU",    "status query",
                                               "vM on",        "a69C",        "sensor poll",
                                               "write values", "read values", "vM off", "restart"};
    // Compares the whole list, so a step that is missing, doubled or out of place fails as well as
    // one with a wrong name.
    EXPECT_EQ(names, expected);
}

TEST(Options, UsageErrorsAreRefused) {
    // The messages quote the offending word. "--trace" at the end and "--trace=" with nothing
    // behind it count as the same mistake, and an unknown option is reported although a valid
    // command follows it.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{}, "no command given"},
        {{"adjsut"}, "unknown command 'adjsut'"},
        {{"count", "status"}, "one command only ('count' and 'status')"},
        {{"adjust", "--wait"}, "--wait belongs to the status command"},
        {{"status", "--trace"}, "--trace needs a file name"},
        {{"status", "--trace="}, "--trace needs a file name"},
        {{"--colour", "status"}, "unknown option '--colour'"},
    };
    for (const auto& c : cases) {
        diag::Options options;
        std::string error;
        EXPECT_FALSE(diag::ParseOptions(c.args, &options, &error));
        EXPECT_EQ(error, c.error);
    }
    diag::Options options;
    std::string error;
    // Options may stand before and after the command, and the trace's name may be an argument of
    // its own.
    ASSERT_TRUE(diag::ParseOptions({"--json", "status", "--wait", "--trace", "t.txt"}, &options, &error));
    EXPECT_EQ(options.command, Command::Status);
    EXPECT_TRUE(options.wait && options.json);
    EXPECT_EQ(options.tracePath, "t.txt");
    // --help is accepted without a command, although an empty argument list is refused above for
    // lacking one.
    EXPECT_TRUE(diag::ParseOptions({"--help"}, &options, &error) && options.help);
}

TEST(Options, HelpDocumentsEveryExitStatusAndJsonField) {
    const std::string help = diag::UsageText();
    // The space after each number matters: without it the entry for 64 would satisfy the search
    // for 6. The newline and indent keep numbers inside running text from counting.
    for (const char* status : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  4 ", "\n  5 ", "\n  6 ", "\n  64 ", "\n  74 "}) {
        EXPECT_NE(help.find(status), std::string::npos) << status;
    }
    // Every field that a report of any command carries.
    diag::Options status = diag_tests::Command(Command::Status, true);
    const DiagResult r = diag_tests::RunDiag({}, diag_tests::Command(Command::Adjust, true));
    const DiagResult s = diag_tests::RunDiag({}, status);
    // Neither of the two successful runs carries an error text, so a report with one is made by
    // hand to bring that field in.
    diag::Report refused;
    refused.error = "x";
    for (const diag::Report* report : std::vector<const diag::Report*>{&r.report, &s.report, &refused}) {
        const Json o = *JsonReader::Parse(diag::ToJson(*report));
        // Goes through the top level of the object only; names inside nested objects, such as
        // those of a step, are not looked up.
        for (const auto& member : o.object) {
            EXPECT_NE(help.find("\n  " + member.first + " "), std::string::npos) << member.first;
        }
    }
}

}  // namespace
