/*
 * Checks how USB IDs written as VVVV:PPPP are read from a string, a file and an environment
 * variable, and how a loaded pair is described to the user. The files are written below
 * RX_RECORD_TEST_DIR and read back at once. The variable belongs to the whole process, so the test
 * that sets it also unsets it at its end.
 */
#include "link/printer_id_setting.h"
#include "link/printer_ids.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

TEST(PrinterIdText, OnlyFourHexDigitsEachAreTaken) {
    const struct {
        const char* text;
        bool ok;
        std::uint16_t vendor;
        std::uint16_t product;
    } cases[] = {
        {"1234:5678", true, 0x1234, 0x5678},
        {"abCD:00ff", true, 0xABCD, 0x00FF},
        {"0000:0000", true, 0, 0},
        {"123:5678", false, 0, 0},
        {"12345:678", false, 0, 0},
        {"1234-5678", false, 0, 0},
        {"0x12:5678", false, 0, 0},
        {"1234:5678 ", false, 0, 0},
        {"12g4:5678", false, 0, 0},
        {"", false, 0, 0},
        {"1234:56789", false, 0, 0},
    };
    for (const auto& c : cases) {
        // With 7 in both outputs, the row 0000:0000 passes only if Parse really writes its zeros.
        // After a refusal the outputs are left unchecked.
        std::uint16_t vendor = 7;
        std::uint16_t product = 7;
        EXPECT_EQ(printer_ids::Parse(c.text, &vendor, &product), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(vendor, c.vendor) << c.text;
            EXPECT_EQ(product, c.product) << c.text;
        }
    }
}

// Binary mode keeps a fixture's carriage return as it stands. The stream is a temporary, so the
// file is closed before its path is returned.
std::string Fixture(const char* name, const std::string& content) {
    const std::string path = std::string(RX_RECORD_TEST_DIR) + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

TEST(PrinterIdFile, HoldsOneValueLineBesideCommentsAndBlanks) {
    const struct {
        const char* name;
        std::string content;
        printer_ids::FileResult result;
        const char* value;
    } cases[] = {
        {"ids-commented", "# the printer of bench 3\n\n  1234:5678  \r\n", printer_ids::FileResult::Read,
         "1234:5678"},
        {"ids-unterminated", "1234:5678", printer_ids::FileResult::Read, "1234:5678"},
        {"ids-empty", "# nothing set\n", printer_ids::FileResult::Malformed, "holds no value"},
        {"ids-two", "1234:5678\n1234:5679\n", printer_ids::FileResult::Malformed, "holds more than one value"},
        {"ids-long", "# " + std::string(5000, 'x') + "\n1234:5678\n", printer_ids::FileResult::Malformed,
         "is longer than 4 KiB"},
    };
    // The one string receives either the value, with the blanks around it trimmed, or the reason
    // for a refusal. The ids-long row does hold a valid value line, but its 5002-character comment
    // alone exceeds 4096 bytes.
    for (const auto& c : cases) {
        std::string value;
        EXPECT_EQ(printer_ids::ReadFile(Fixture(c.name, c.content).c_str(), &value), c.result) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    std::string value;
    EXPECT_EQ(printer_ids::ReadFile((std::string(RX_RECORD_TEST_DIR) + "/none/ids").c_str(), &value),
              printer_ids::FileResult::Absent);
}

TEST(PrinterIds, TheVariableOverridesAndAMalformedOneIsRefusedInOneLine) {
    ::setenv(printer_ids::kEnvironmentVariable, "1234:5678", 1);
    PrinterIds ids{};
    std::string error;
    ASSERT_TRUE(LoadPrinterIds(&ids, &error)) << error;
    EXPECT_EQ(ids.wVendorID, 0x1234);
    EXPECT_EQ(ids.wProductID, 0x5678);
    EXPECT_EQ(ids.source, "RX8140KT_PRINTER_IDS");

    ::setenv(printer_ids::kEnvironmentVariable, "1234:5678\n\x1B[2J", 1);
    EXPECT_FALSE(LoadPrinterIds(&ids, &error));
    // The newline and the escape byte are spelled out as \x0A and \x1B, which keeps the message on
    // one line and the raw escape sequence off a terminal.
    EXPECT_EQ(error, "the printer's USB IDs in RX8140KT_PRINTER_IDS are '1234:5678\\x0A\\x1B[2J', not VVVV:PPPP "
                     "(four hex digits each, such as 1234:5678)");
    ::unsetenv(printer_ids::kEnvironmentVariable);
}

TEST(PrinterIds, TheBuildsTestIdsAreSaidSo) {
    const PrinterIds test{0x1209, 0x0001, "built in"};
    EXPECT_EQ(DescribePrinterIds(test), "1209:0001 (built in; the test IDs, which no real RX-8140KT has)");
    const PrinterIds real{0x1234, 0x00ab, "/etc/rx8140kt/printer-ids"};
    // IDs are printed as four lowercase digits with leading zeros, so 0x00ab gives 00ab.
    EXPECT_EQ(DescribePrinterIds(real), "1234:00ab (/etc/rx8140kt/printer-ids)");
}

}  // namespace
