// The facts a trace carries about its run, as comment lines before and
// after its events: "# version: 1.0.0", "# exit status: 1". The replay
// passes over them; the run history reads them back.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace trace {

using TraceFacts = std::vector<std::pair<std::string, std::string>>;

// One "# key: value" line for each fact; a value is kept on its one line
// (control characters and bytes outside UTF-8 escaped).
std::string FactLines(const TraceFacts& facts);

// Every "# key: value" line of a trace's text, in order; a later line of a
// key repeated wins in FactOf.
TraceFacts ReadFacts(const std::string& text);
std::string FactOf(const TraceFacts& facts, const std::string& key);

}  // namespace trace
