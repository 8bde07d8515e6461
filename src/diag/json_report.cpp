/*
 * Builds the report's JSON text by hand, from the inside out. Quote makes each string valid JSON,
 * Object and Array join pieces that are already encoded, and the helpers for steps, status and
 * conditions return such pieces for ToJson to nest. Optional parts of the report that were not
 * filled are mostly left out instead of written as null.
 */
#include "diag/json_report.h"

#include "trace/trace_format.h"

#include <cstdio>

namespace diag {

namespace {

// The length of the well-formed UTF-8 sequence at text[at], or 0.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    // The lead byte alone fixes the length. Continuation bytes (80 to BF), C0, C1 and anything
    // above F4 cannot start a sequence and give 0.
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                                                             : 0;
    // A sequence cut off by the end of the text is rejected here, before the loop below reads its
    // later bytes.
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
    }
    // Some sequences have the right shape but a forbidden value, and the second byte is enough to
    // tell: E0 80 80 is overlong, ED A0 80 would be the surrogate U+D800, and F4 90 80 80 would be
    // U+110000. The length is at least 2 here, so this byte exists.
    const unsigned char second = static_cast<unsigned char>(text[at + 1]);
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90)) {
        return 0;
    }
    return length;
}

// A JSON string; a byte that is not part of well-formed UTF-8 (a library
// message in another encoding) becomes U+FFFD, so that the output parses.
std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        // The cast matters where char is signed: there a byte such as E9 would be negative and
        // fail the comparison.
        if (static_cast<unsigned char>(c) >= 0x80) {
            const std::size_t length = Utf8Length(text, at);
            if (length == 0) {
                out += "\\ufffd";
            } else {
                out.append(text, at, length);
                // The loop's own increment steps over the last byte of the sequence.
                at += length - 1;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

const char* Bool(bool value) { return value ? "true" : "false"; }

// Members of one object, comma-separated as they are added.
class Object {
public:
    // The value goes in as it stands, so it must already be valid JSON; only the name is quoted
    // here. Str, Num and Flag encode their value and end up here, and the returned reference lets
    // calls be chained. Members keep the order in which they were added.
    Object& Raw(const char* name, const std::string& value) {
        m_text += (m_text.empty() ? "" : ", ") + Quote(name) + ": " + value;
        return *this;
    }
    Object& Str(const char* name, const std::string& value) { return Raw(name, Quote(value)); }
    Object& Num(const char* name, long long value) { return Raw(name, std::to_string(value)); }
    Object& Flag(const char* name, bool value) { return Raw(name, Bool(value)); }
    std::string Text() const { return "{" + m_text + "}"; }

private:
    std::string m_text;
};

// Items must already be encoded JSON; an empty list gives "[]".
std::string Array(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ", ") + item;
    }
    return "[" + text + "]";
}

std::string Numbers(const std::vector<unsigned>& values) {
    std::vector<std::string> items;
    for (unsigned v : values) items.push_back(std::to_string(v));
    return Array(items);
}

// Writes "step" and "ok" for every step and the other members only when the step filled them, so a
// reader must expect them to be absent.
std::string StepJson(const Step& step) {
    Object o;
    o.Str("step", StepName(step.kind)).Flag("ok", step.ok);
    if (step.count) o.Num("count", *step.count);
    if (!step.result.empty()) o.Str("result", step.result);
    if (step.busy) o.Flag("busy", *step.busy);
    if (!step.bytes.empty()) o.Str("bytes", trace::HexBytes(step.bytes));
    // For these two kinds the first value is written as the single number "mode", 0 when there is
    // none; other kinds list their values as an array.
    if (step.kind == StepKind::VMOn || step.kind == StepKind::VMOff) {
        o.Num("mode", step.values.empty() ? 0 : step.values.front());
    } else if (!step.values.empty()) {
        o.Raw("values", Numbers(step.values));
    }
    return o.Text();
}

// The decoded flags are written as 0 or 1 under their field names; "busy" repeats bByte7Set as a
// JSON boolean.
std::string StatusJson(const std::vector<BYTE>& bytes, const PrinterStatus& s) {
    Object o;
    o.Str("bytes", trace::HexBytes(bytes))
        .Num("wStatus", s.wStatus)
        .Num("bByte6Set", s.bByte6Set ? 1 : 0)
        .Num("bByte7Set", s.bByte7Set ? 1 : 0)
        .Num("wWord14", s.wWord14)
        .Num("bByte34Bit0Clear", s.bByte34Bit0Clear ? 1 : 0)
        .Num("bByte57Bit0Set", s.bByte57Bit0Set ? 1 : 0)
        .Num("bByte38Bit5Clear", s.bByte38Bit5Clear ? 1 : 0)
        .Num("bByte39Bit1Set", s.bByte39Bit1Set ? 1 : 0)
        .Flag("busy", s.bByte7Set != FALSE);
    return o.Text();
}

// The value and the pass flag come from the decoded status, while the bytes and part of the
// description come from the raw reply. Both arguments must therefore belong to the same status
// query, or the entry would contradict itself.
std::string ConditionsJson(const std::vector<BYTE>& bytes, const PrinterStatus& status) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < kReadyConditionCount; ++i) {
        const ReadyCondition& c = kReadyConditions[i];
        const unsigned value = c.value(status);
        Object o;
        // Conditions are numbered from 1, in table order.
        o.Num("number", static_cast<long long>(i + 1))
            .Str("field", c.field)
            .Str("requirement", c.requirement)
            .Str("description", ConditionDescription(c, bytes, c.holds(value)))
            .Num("offset", static_cast<long long>(c.offset))
            .Num("length", static_cast<long long>(c.length))
            .Num("mask", c.mask)
            .Str("bytes", ConditionBytes(c, bytes))
            .Num("value", value)
            .Flag("pass", c.holds(value));
        items.push_back(o.Text());
    }
    return Array(items);
}

}  // namespace

std::string ToJson(const Report& report) {
    Object o;
    o.Str("command", report.command).Num("exit_status", report.exitStatus);
    if (report.usbIds) {
        Object ids;
        ids.Str("ids", PrinterIdsText(report.usbIds->wVendorID, report.usbIds->wProductID))
            .Str("source", report.usbIds->source)
            .Flag("test_ids", IsTestPrinterIds(report.usbIds->wVendorID, report.usbIds->wProductID));
        o.Raw("usb_ids", ids.Text());
    }
    if (report.count) o.Num("count", *report.count);
    if (report.opened) o.Flag("open", *report.opened);
    if (report.ewu) o.Flag("ewu", *report.ewu);
    // "steps" is left out only when there are no steps and an error is set; a run without either
    // still gets an empty array.
    if (!report.steps.empty() || report.error.empty()) {
        std::vector<std::string> steps;
        for (const Step& step : report.steps) steps.push_back(StepJson(step));
        o.Raw("steps", Array(steps));
    }
    if (report.status) o.Raw("status", StatusJson(report.statusBytes, *report.status));
    if (report.verdict) {
        // Conditions are judged on the verdict's own copy of the status, so they are written only
        // when that copy is marked valid. The verdict's name is written either way.
        if (report.verdict->statusValid) {
            o.Raw("conditions", ConditionsJson(report.statusBytes, report.verdict->status));
        }
        o.Str("verdict", VerdictName(*report.verdict));
    }
    if (report.outcome) {
        Object outcome;
        outcome.Str("id", report.outcome->idName).Str("caption", report.outcome->caption).Str("text",
                                                                                             report.outcome->text);
        o.Raw("outcome", outcome.Text());
    }
    if (report.restart) o.Flag("restart", *report.restart);
    // Unlike the optional members, this array is always present, even when empty.
    std::vector<std::string> messages;
    for (const std::string& line : report.libraryMessages) messages.push_back(Quote(line));
    o.Raw("library_messages", Array(messages));
    if (!report.interrupted.empty()) o.Str("interrupted", report.interrupted);
    if (!report.error.empty()) o.Str("error", report.error);
    if (!report.next.empty()) o.Str("next", report.next);
    return o.Text() + "\n";
}

}  // namespace diag

namespace diag {

// Gives other files the escaping that ToJson uses, since Quote is local to this one.
std::string JsonString(const std::string& text) { return Quote(text); }

}  // namespace diag
