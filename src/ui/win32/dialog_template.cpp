/*
 * Serialises a dialog layout into the variable-length binary form that Windows reads.
 * BuildDialogTemplate writes the header, the optional font and then the controls in their given
 * order, through a TemplateWriter that collects 16-bit words. Windows finds each field by its
 * position alone, so the order and width of the writes must stay as they are.
 */
#include "ui/win32/dialog_template.h"

#include <cstring>

namespace ui::win32 {

namespace {

// Predefined window classes of dialog items, by ordinal.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kStaticClass = 0x0082;

class TemplateWriter {
public:
    void Word(WORD value) { m_words.push_back(value); }
    // Low word first, as a DWORD lies in memory on Windows: 0x80C80040 becomes 0x0040, 0x80C8.
    void Dword(DWORD value) {
        Word(static_cast<WORD>(value & 0xFFFFu));
        Word(static_cast<WORD>(value >> 16));
    }
    void Short(short value) { Word(static_cast<WORD>(value)); }
    // A null-terminated UTF-16 string; the layout texts are ASCII.
    void Text(const char* text) {
        for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
            Word(static_cast<WORD>(static_cast<unsigned char>(*p)));
        }
        Word(0);
    }
    // The leading 0xFFFF tells Windows that a number follows where a string could stand.
    void Ordinal(WORD ordinal) {
        Word(0xFFFF);
        Word(ordinal);
    }
    void AlignToDword() {
        if (m_words.size() % 2 != 0) {
            Word(0);
        }
    }

    // Pads to whole DWORDs before copying, so no word is lost in the halving: 33 words become 34,
    // then 17 DWORDs.
    std::vector<DWORD> Finish() {
        AlignToDword();
        std::vector<DWORD> storage(m_words.size() / 2);
        std::memcpy(storage.data(), m_words.data(), m_words.size() * sizeof(WORD));
        return storage;
    }

private:
    std::vector<WORD> m_words;
};

DWORD ControlStyle(const ControlTemplate& control) {
    DWORD style = WS_CHILD | WS_VISIBLE | control.style;
    if (control.kind == ControlKind::Icon) {
        style |= SS_ICON;
    }
    return style;
}

}  // namespace

std::vector<DWORD> BuildDialogTemplate(const DialogTemplate& tmpl) {
    TemplateWriter out;
    DWORD style = tmpl.style;
    if (tmpl.fontName != nullptr) {
        style |= DS_SETFONT;
    }

    // DLGTEMPLATEEX header.
    out.Word(1);        // dlgVer
    out.Word(0xFFFF);   // signature
    out.Dword(0);       // helpID
    out.Dword(tmpl.exStyle);
    out.Dword(style);
    out.Word(static_cast<WORD>(tmpl.controlCount));
    out.Short(0);
    out.Short(0);
    out.Short(tmpl.cx);
    out.Short(tmpl.cy);
    out.Word(0);   // no menu
    out.Word(0);   // the standard dialog class
    out.Text(tmpl.title);
    // Tests the style written above, not fontName: the font fields must be present exactly when
    // DS_SETFONT is set. If the layout sets the bit without a font name, Text writes an empty one.
    if (style & DS_SETFONT) {
        out.Word(tmpl.pointSize);
        out.Word(FW_NORMAL);
        // Two byte fields in one word, italic in the low byte and the character set in the high
        // one: 1 << 8 gives 0x0100.
        out.Word(static_cast<WORD>(DEFAULT_CHARSET << 8));   // not italic
        out.Text(tmpl.fontName);
    }

    for (std::size_t i = 0; i < tmpl.controlCount; ++i) {
        const ControlTemplate& control = tmpl.controls[i];
        // Each control must start on a DWORD boundary, and the texts before it can end on an odd
        // word.
        out.AlignToDword();
        out.Dword(0);   // helpID
        out.Dword(control.exStyle);
        out.Dword(ControlStyle(control));
        out.Short(control.x);
        out.Short(control.y);
        out.Short(control.cx);
        out.Short(control.cy);
        // An id of -1 is written as 0xFFFFFFFF.
        out.Dword(static_cast<DWORD>(control.id));
        out.Ordinal(control.kind == ControlKind::PushButton ? kButtonClass : kStaticClass);
        // An icon control names its icon resource by number in place of a text.
        if (control.kind == ControlKind::Icon) {
            out.Ordinal(static_cast<WORD>(control.iconId));
        } else {
            out.Text(control.text);
        }
        out.Word(0);   // no creation data
    }
    return out.Finish();
}

}  // namespace ui::win32
