// The Report as one JSON object (the fields --help lists).
#pragma once

#include "diag/diag_report.h"

#include <string>

namespace diag {

std::string ToJson(const Report& report);

}  // namespace diag
