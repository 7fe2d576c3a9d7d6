#include "json_util.h"

#include <vector>

#include "defaults.h"

namespace velumo::sim {

namespace {

// Calls `on_char(c, depth)` for every character outside strings, with the nesting depth before
// it; stops early when it returns false. Returns false when it was stopped.
template <class OnChar>
bool scan_structure(std::string_view text, OnChar on_char) {
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (!on_char(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool nesting_within(std::string_view text, int max_depth) {
  int depth = 0;
  return scan_structure(text, [&](char c) {
    if (c == '[' || c == '{') return ++depth <= max_depth;
    // A stray closing bracket makes the text invalid JSON, which the parser refuses right there;
    // it must not lower the count for what follows.
    if ((c == ']' || c == '}') && depth > 0) --depth;
    return true;
  });
}

bool members_within(std::string_view text, std::size_t max_members) {
  // Members of each open array or object; a member is counted at its ":", which occurs in
  // valid JSON only between an object's key and value.
  std::vector<std::size_t> open;
  return scan_structure(text, [&](char c) {
    if (c == '[' || c == '{') {
      open.push_back(0);
    } else if ((c == ']' || c == '}') && !open.empty()) {
      open.pop_back();
    } else if (c == ':' && !open.empty()) {
      return ++open.back() <= max_members;
    }
    return true;
  });
}

std::string to_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json parse_outside_json(std::string_view text, std::string& error) {
  if (!nesting_within(text, kMaxJsonNesting)) {
    error = "JSON is nested more than " + std::to_string(kMaxJsonNesting) + " levels deep";
    return Json(Json::value_t::discarded);
  }
  if (!members_within(text, kMaxJsonObjectMembers)) {
    error = "a JSON object has more than " + std::to_string(kMaxJsonObjectMembers) + " members";
    return Json(Json::value_t::discarded);
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    // The library's text reads "[json.exception.parse_error.101] parse error at line 1, ...";
    // the bracketed tag means nothing to an operator.
    std::string what = e.what();
    if (const auto end = what.find("] "); what.rfind("[json.exception.", 0) == 0 &&
                                          end != std::string::npos) {
      what.erase(0, end + 2);
    }
    error = "body is not valid JSON: " + what;
    return Json(Json::value_t::discarded);
  }
}

}  // namespace velumo::sim
