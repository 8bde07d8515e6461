// The printer's USB IDs in use: the built-in ones unless the setting
// (printer_id_setting.h; the registry on Windows) or the environment names
// others. CUsbPrinter takes them at construction.
#pragma once

#include "platform/platform.h"

#include <string>

struct PrinterIds {
    WORD wVendorID;
    WORD wProductID;
    std::string source;  // "built in", the variable's name, the file, the registry key
};

// The build's IDs.
PrinterIds BuiltInPrinterIds();

// The pid.codes test IDs the build has by default, which no printer has.
bool IsTestPrinterIds(WORD vendorId, WORD productId);

// The IDs that apply: RX8140KT_PRINTER_IDS when set, else the setting file
// (Linux) or the registry values (Windows), else the build's. False, with
// `error` one line naming the source and its value, for a malformed value.
bool LoadPrinterIds(PrinterIds* ids, std::string* error);

// What CUsbPrinter gives the library from now on; the built-in IDs until
// the first call.
void UsePrinterIds(const PrinterIds& ids);
const PrinterIds& ActivePrinterIds();

// "1209:0001"
std::string PrinterIdsText(WORD vendorId, WORD productId);
// "1209:0001 (built in; the test IDs, which no RX-8140KT has)"
std::string DescribePrinterIds(const PrinterIds& ids);
