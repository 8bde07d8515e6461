// The Report as one JSON object (the fields --help lists).
#pragma once

#include "diag/diag_report.h"

#include <string>

namespace diag {

std::string ToJson(const Report& report);

// `text` as a JSON string, quotes included; bytes outside UTF-8 as U+FFFD.
std::string JsonString(const std::string& text);

}  // namespace diag
