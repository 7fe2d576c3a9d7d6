#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace velumo::sim {

// Member order matters to the pages (the chart follows the order of `by_state`) and to the
// configuration round trip, so every document keeps the order it was built or received in.
using Json = nlohmann::ordered_json;

// True when no array or object in `text` is nested deeper than `max_depth`. Checked before
// parsing outside input, so a hostile body cannot drive the recursive parts of the JSON
// library (copying, dumping, validating) into a stack overflow.
bool nesting_within(std::string_view text, int max_depth);

// True when no object in `text` has more than `max_members` members (nested ones counted for
// themselves). Checked before parsing outside input: the ordered document looks each new member
// up among those before it, so one object of 100 000 members would take minutes to parse.
bool members_within(std::string_view text, std::size_t max_members);

// Compact JSON text for replies. Text that came from outside may hold invalid UTF-8 (a path
// segment, say); it is replaced rather than turning every later reply into an exception.
std::string to_text(const Json& value);

// Parses outside JSON text; returns a discarded value and sets `error` when it is not valid
// JSON, is nested too deeply or has an object with too many members.
Json parse_outside_json(std::string_view text, std::string& error);

}  // namespace velumo::sim
