/*
 * Splits a raw request target into path and query, and finds headers without regard to letter
 * case.
 */
#include "http_types.h"

#include <algorithm>
#include <cctype>

namespace velumo::sim {

bool iequals(std::string_view a, std::string_view b) {
  // Sizes come first: std::equal is given no end for b and would read past a shorter one.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

void Request::set_target(std::string_view target) {
  const auto question = target.find('?');
  // Only the first "?" splits: "/a?b?c" gives "/a" and "b?c".
  path = std::string(target.substr(0, question));
  query =
      question == std::string_view::npos ? std::string() : std::string(target.substr(question + 1));
}

std::optional<std::string> Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

}  // namespace velumo::sim
