/*
 * Decides which USB IDs the printer is looked for under and holds the pair in use. LoadPrinterIds
 * asks the environment variable, then the registry (Windows) or the setting file (elsewhere), and
 * falls back on the built-in pair; the first source that holds something decides, and a malformed
 * value there is an error, not a reason to go on. Loading does not put the IDs in use: the caller
 * passes them to UsePrinterIds, and ActivePrinterIds returns the built-in pair until then.
 */
#include "link/printer_ids.h"

#include "link/printer_id_setting.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Made on the first call, so it is ready even for code that runs before main. UsePrinterIds
// assigns to this same object, so references handed out earlier show the new IDs.
PrinterIds& Active() {
    static PrinterIds ids = BuiltInPrinterIds();
    return ids;
}

// `text` as a message shows it: printable ASCII only, cut at 40 characters.
std::string Shown(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        // Tested before each character: a text of exactly 40 is shown whole, a longer one ends in
        // "...". An escape takes four places, so the result can pass 40 slightly, 39 becoming 43.
        if (out.size() >= 40) {
            return "'" + out + "...'";
        }
        // Backslash and quote are escaped too, so that an escape or the closing quote cannot be
        // mistaken for part of the value.
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '\'') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
            out += escaped;
        }
    }
    return "'" + out + "'";
}

bool FromText(const std::string& text, const std::string& source, PrinterIds* ids, std::string* error) {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    // On failure `*ids` stays untouched and the message names the source, so the reader knows
    // which setting to correct.
    if (!printer_ids::Parse(text, &vendor, &product)) {
        *error = "the printer's USB IDs in " + source + " are " + Shown(text) +
                 ", not VVVV:PPPP (four hex digits each, such as 1234:5678)";
        return false;
    }
    *ids = PrinterIds{vendor, product, source};
    return true;
}

#ifdef _WIN32
const char kRegistryKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\RX8140KT";

// A REG_SZ value of the key; false when it is not there.
bool RegistryText(HKEY key, const char* name, std::string* text, bool* wrongType) {
    DWORD type = 0;
    char buffer[64];
    // One byte is held back for the NUL added below, since a registry string may be stored without
    // one. The call replaces `size` with the number of bytes read.
    DWORD size = sizeof buffer - 1;
    const LONG result = ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    if (result == ERROR_FILE_NOT_FOUND) {
        return false;
    }
    // A value that does not fit in the 63 bytes ends up here as well. The result is true because
    // the value exists, which keeps it from passing as absent.
    if (result != ERROR_SUCCESS || type != REG_SZ) {
        *wrongType = true;
        return true;
    }
    buffer[size] = '\0';
    *text = buffer;  // up to the first NUL
    return true;
}

// The installers' values PrinterVendorId and PrinterProductId, 4 hex
// digits each, in the registry view of this program's architecture.
// 0: none there; 1: read into `text` as "VVVV:PPPP"; -1: refused.
int ReadRegistry(std::string* text, std::string* error) {
    HKEY key = nullptr;
    // A key that cannot be opened counts as no setting, whatever the reason, and the built-in IDs
    // apply.
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\RX8140KT", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return 0;
    }
    std::string vendor;
    std::string product;
    bool wrongType = false;
    const bool hasVendor = RegistryText(key, "PrinterVendorId", &vendor, &wrongType);
    const bool hasProduct = RegistryText(key, "PrinterProductId", &product, &wrongType);
    ::RegCloseKey(key);
    // Both absent means this source is silent; only one of them is refused below, as half a pair
    // must not be completed from another source.
    if (!hasVendor && !hasProduct) {
        return 0;
    }
    if (wrongType || !hasVendor || !hasProduct) {
        *error = std::string("the printer's USB IDs in ") + kRegistryKey +
                 " are incomplete: PrinterVendorId and PrinterProductId must both be strings of four hex digits";
        return -1;
    }
    *text = vendor + ":" + product;
    // The digits are not checked here: the caller passes the joined text to FromText, which does
    // that.
    return 1;
}
#endif

}  // namespace

PrinterIds BuiltInPrinterIds() {
    return PrinterIds{static_cast<WORD>(PRINTER_VENDOR_ID), static_cast<WORD>(PRINTER_PRODUCT_ID), "built in"};
}

bool IsTestPrinterIds(WORD vendorId, WORD productId) { return vendorId == 0x1209 && productId == 0x0001; }

bool LoadPrinterIds(PrinterIds* ids, std::string* error) {
    const char* variable = std::getenv(printer_ids::kEnvironmentVariable);
    // A variable that is set but empty still decides: its text is not nine characters long, so
    // loading fails and the other sources are not asked.
    if (variable != nullptr) {
        return FromText(variable, printer_ids::kEnvironmentVariable, ids, error);
    }
#ifdef _WIN32
    std::string text;
    const int found = ReadRegistry(&text, error);
    if (found < 0) {
        return false;
    }
    if (found > 0) {
        return FromText(text, kRegistryKey, ids, error);
    }
#else
    std::string value;
    switch (printer_ids::ReadFile(printer_ids::kSettingFile, &value)) {
    case printer_ids::FileResult::Read:
        return FromText(value, printer_ids::kSettingFile, ids, error);
    case printer_ids::FileResult::Malformed:
        *error = std::string("the printer's USB IDs in ") + printer_ids::kSettingFile + " are refused: the file " +
                 value;
        return false;
    // Only a file that is not there leads on to the built-in IDs.
    case printer_ids::FileResult::Absent:
        break;
    }
#endif
    *ids = BuiltInPrinterIds();
    return true;
}

void UsePrinterIds(const PrinterIds& ids) { Active() = ids; }

const PrinterIds& ActivePrinterIds() { return Active(); }

std::string PrinterIdsText(WORD vendorId, WORD productId) {
    char text[16];
    // Four digits each with leading zeros, so 0x1209 and 0x0001 give "1209:0001". Parse reads this
    // form back, as it takes small letters too.
    std::snprintf(text, sizeof text, "%04x:%04x", static_cast<unsigned>(vendorId), static_cast<unsigned>(productId));
    return text;
}

std::string DescribePrinterIds(const PrinterIds& ids) {
    std::string text = PrinterIdsText(ids.wVendorID, ids.wProductID) + " (" + ids.source;
    // Goes by the numbers and not the source, so the test IDs are pointed out wherever they were
    // set.
    if (IsTestPrinterIds(ids.wVendorID, ids.wProductID)) {
        text += "; the test IDs, which no real RX-8140KT has";
    }
    return text + ")";
}
