/*
 * Turns facts into comment lines and back: FactLines writes them, ReadFacts picks them out of a
 * whole trace's text, and FactOf looks one up, returning an empty string for a missing key just as
 * for an empty value.
 */
#include "trace/trace_facts.h"

#include "trace/quoted_text.h"

namespace trace {

std::string FactLines(const TraceFacts& facts) {
    std::string text;
    for (const auto& fact : facts) {
        text += "# " + fact.first + ": " + Escaped(fact.second, 4096) + "\n";
    }
    return text;
}

TraceFacts ReadFacts(const std::string& text) {
    TraceFacts facts;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("# ", 0) != 0) continue;
        // The first ": " ends the key, so a value may hold more of them. In "# exit status: 1" it
        // is at 13, which gives the key "exit status" and the value "1".
        const std::size_t colon = line.find(": ", 2);
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(2, colon - 2);
        // Keys are words and spaces; any other comment is not a fact.
        if (key.empty() || key.find_first_not_of("abcdefghijklmnopqrstuvwxyz ") != std::string::npos) continue;
        facts.emplace_back(key, line.substr(colon + 2));
    }
    return facts;
}

std::string FactOf(const TraceFacts& facts, const std::string& key) {
    std::string value;
    for (const auto& fact : facts) {
        if (fact.first == key) value = fact.second;
    }
    return value;
}

}  // namespace trace
