/*
 * Ends the process on a failed check, after printing the message and any text the registered
 * context function builds at that moment.
 */
#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

namespace {

std::function<std::string()>& Context() {
    static std::function<std::string()> context;
    return context;
}

}  // namespace

void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    if (Context()) {
        std::fprintf(stderr, "%s", Context()().c_str());
    }
    // abort() need not flush open streams.
    std::fflush(stderr);
    std::abort();
}

void SetFailContext(std::function<std::string()> context) { Context() = std::move(context); }

}  // namespace fuzz
