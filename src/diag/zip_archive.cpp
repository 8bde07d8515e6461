/*
 * Builds a zip archive in memory, with each file stored uncompressed. Add appends a local header,
 * the name and the content to m_data, and remembers the checksum, size and offset; Bytes copies
 * m_data and appends the central directory made from these entries, then the end record. Bytes
 * changes no member, so more files can be added after it and it can be called again.
 */
#include "diag/zip_archive.h"

namespace diag {

namespace {

// Low byte first whatever the host's byte order, as zip requires: 0x0403 becomes 03 04.
void Put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// 1980-01-01 00:00, the earliest time the format holds: the archive's
// bytes follow from its content alone.
constexpr unsigned kDosTime = 0;
// Years since 1980 from bit 9, month from bit 5, day in the low bits. Month and day count from 1,
// so 0 would be no date.
constexpr unsigned kDosDate = (0 << 9) | (1 << 5) | 1;
// Version 2.0; bit 11: the names are UTF-8.
constexpr unsigned kVersion = 20;
constexpr unsigned kFlags = 1u << 11;

}  // namespace

std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // The subtraction gives all ones when the low bit is set and 0 otherwise, so the
            // polynomial is applied without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

void ZipArchive::Add(const std::string& name, const std::string& content) {
    // The offset is m_data's size before the header goes in, so it points at the header's
    // signature.
    const Entry entry{name, Crc32(content), static_cast<std::uint32_t>(content.size()),
                      static_cast<std::uint32_t>(m_data.size())};
    Put32(m_data, 0x04034B50);  // local file header
    Put16(m_data, kVersion);
    Put16(m_data, kFlags);
    Put16(m_data, 0);  // stored
    Put16(m_data, kDosTime);
    Put16(m_data, kDosDate);
    Put32(m_data, entry.crc);
    Put32(m_data, entry.size);
    Put32(m_data, entry.size);
    Put16(m_data, static_cast<unsigned>(name.size()));
    Put16(m_data, 0);
    m_data += name;
    m_data += content;
    m_entries.push_back(entry);
}

std::string ZipArchive::Bytes() const {
    std::string out = m_data;
    const std::uint32_t directory = static_cast<std::uint32_t>(out.size());
    for (const Entry& entry : m_entries) {
        Put32(out, 0x02014B50);  // central directory header
        Put16(out, kVersion);
        Put16(out, kVersion);
        Put16(out, kFlags);
        Put16(out, 0);
        Put16(out, kDosTime);
        Put16(out, kDosDate);
        Put32(out, entry.crc);
        Put32(out, entry.size);
        Put32(out, entry.size);
        Put16(out, static_cast<unsigned>(entry.name.size()));
        Put16(out, 0);  // extra
        Put16(out, 0);  // comment
        Put16(out, 0);  // disk
        Put16(out, 0);  // internal attributes
        Put32(out, 0);  // external attributes
        Put32(out, entry.offset);
        out += entry.name;
    }
    // Taken before the end record is appended, which must not count towards the directory's size.
    const std::uint32_t size = static_cast<std::uint32_t>(out.size()) - directory;
    Put32(out, 0x06054B50);  // end of central directory
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<unsigned>(m_entries.size()));
    Put16(out, static_cast<unsigned>(m_entries.size()));
    Put32(out, size);
    Put32(out, directory);
    Put16(out, 0);
    return out;
}

}  // namespace diag
