/*
 * Turns outside text into JSON and JSON into reply text. Parsing is guarded by a linear scan of
 * the nesting, and failures come back as a message with a discarded value, not as an exception.
 */
#include "json_util.h"

#include "defaults.h"

namespace velumo::sim {

// Counts open brackets outside strings: {"a":[1]} reaches depth 2, so a max_depth of 1 fails at
// the "[". Whether brackets match is left to the parser.
bool nesting_within(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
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
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

std::string to_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json parse_outside_json(std::string_view text, std::string& error) {
  if (!nesting_within(text, kMaxJsonNesting)) {
    error = "JSON is nested more than " + std::to_string(kMaxJsonNesting) + " levels deep";
    return Json(Json::value_t::discarded);
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    // The library's text reads "[json.exception.parse_error.101] parse error at line 1, ...";
    // the bracketed tag means nothing to an operator.
    std::string what = e.what();
    // The tag is cut only when the text starts with it, up to and including the first "] ".
    if (const auto end = what.find("] "); what.rfind("[json.exception.", 0) == 0 &&
                                          end != std::string::npos) {
      what.erase(0, end + 2);
    }
    error = "body is not valid JSON: " + what;
    return Json(Json::value_t::discarded);
  }
}

}  // namespace velumo::sim
