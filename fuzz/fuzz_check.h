// Checks of the fuzz targets: a failed check prints what went wrong and the
// context of the input (the exchanges so far), then aborts, which libFuzzer
// reports as a finding and the corpus replay as a failed test.
#pragma once

#include <functional>
#include <string>

namespace fuzz {

[[noreturn]] void Fail(const std::string& what);

// The message is built only when the check fails.
#define FUZZ_REQUIRE(condition, what)  \
    do {                               \
        if (!(condition)) {            \
            ::fuzz::Fail(what);        \
        }                              \
    } while (0)

// Text printed after the message of a failed check; empty: none.
void SetFailContext(std::function<std::string()> context);

}  // namespace fuzz
