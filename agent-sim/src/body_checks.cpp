/*
 * Validates control bodies and stops at the first problem. The string and boolean checks take one
 * member each and let an absent one pass; items_body combines such checks with its own rules for
 * the array, so code that runs after it can read series_uid without checking again.
 */
#include "body_checks.h"

#include <algorithm>
#include <set>

namespace velumo::sim {

Result<void> only_members(const Json& object, const std::string& where,
                          std::initializer_list<const char*> allowed) {
  for (const auto& member : object.items()) {
    const std::string& key = member.key();
    // key is a std::string, so this compares characters, not pointers.
    if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; })) {
      return invalid(where + ": unknown member \"" + key + "\"");
    }
  }
  return {};
}

Result<void> string_member(const Json& object, const std::string& where, const char* key,
                           bool nullable) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_string() || (nullable && it->is_null())) return {};
  return invalid(where + "." + key +
                 (nullable ? " must be a string or null" : " must be a string"));
}

Result<void> bool_member(const Json& object, const std::string& where, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_boolean()) return {};
  return invalid(where + "." + key + " must be true or false");
}

Result<void> items_body(const Json& body) {
  if (!body.is_object()) return invalid("body must be a JSON object");
  if (auto r = only_members(body, "body", {"items", "replace"}); !r) return r;
  const auto items = body.find("items");
  if (items == body.end() || !items->is_array()) return invalid("items must be an array");
  if (auto r = bool_member(body, "body", "replace"); !r) return r;
  std::set<std::string> seen;
  // Of an item's members only series_uid is checked here; the others are left to the caller. With
  // uids "a", "b", "a" the set refuses the third, as items[2].
  for (std::size_t i = 0; i < items->size(); ++i) {
    const Json& item = (*items)[i];
    const std::string where = "items[" + std::to_string(i) + "]";
    if (!item.is_object()) return invalid(where + " must be an object");
    const auto uid = item.find("series_uid");
    // The type test must come before get, which throws on a value that is not a string.
    if (uid == item.end() || !uid->is_string() || uid->get<std::string>().empty()) {
      return invalid(where + ".series_uid must be a non-empty string");
    }
    if (!seen.insert(uid->get<std::string>()).second) {
      return invalid(where + ".series_uid is repeated");
    }
  }
  return {};
}

std::optional<std::string> text_or_null(const Json& value) {
  // A value that is neither null nor a string makes get throw, so check it with string_member
  // first.
  return value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
}

}  // namespace velumo::sim
