// What the service person does next, after an outcome other than success:
// one line beginning "Next:", or "" after a success.
#pragma once

#include "diag/diag_report.h"

#include <string>

namespace diag {

// `outcome` is the run's outcome in plain words (record::RunWatcher).
std::string NextStep(const Report& report, const std::string& outcome);

}  // namespace diag
