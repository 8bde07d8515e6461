// A zip archive of stored (uncompressed) files, enough for the support
// file: any unzip reads it, and it needs no compression library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace diag {

class ZipArchive {
public:
    // Adds a file of `name` ("runs/run-1.trace", '/' between folders).
    void Add(const std::string& name, const std::string& content);
    // The whole archive.
    std::string Bytes() const;

private:
    struct Entry {
        std::string name;
        std::uint32_t crc;
        std::uint32_t size;
        std::uint32_t offset;
    };
    std::vector<Entry> m_entries;
    std::string m_data;
};

std::uint32_t Crc32(const std::string& bytes);

}  // namespace diag
