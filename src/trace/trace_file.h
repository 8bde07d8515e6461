// The files of traces: a recording read within bounds, and whether two names
// are one file (so that a trace never overwrites the recording it replays).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace trace {

// Whether `a` and `b` both name an existing file and it is the same one
// (device and inode; on Windows volume and file index), however each is
// spelt or linked.
bool SameFile(const std::string& a, const std::string& b);

// Hands each line of the regular file at `path` to `line`, without its line
// end, until `line` returns false. A line longer than `maxLine` bytes is
// handed over cut to `maxLine` + 1 bytes and the rest of it skipped. False,
// with `error` set ("not a regular file", "larger than 8388608 bytes",
// "cannot read: <the system's reason>"), when the file is not a regular one
// (a folder, a FIFO, a device), is larger than `maxBytes`, or cannot be
// read; nothing is read from such a file.
bool ReadFileLines(const std::string& path, std::size_t maxBytes, std::size_t maxLine,
                   const std::function<bool(const std::string&)>& line, std::string* error);

}  // namespace trace
