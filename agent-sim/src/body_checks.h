#pragma once

// Checks shared by the /sim/... control bodies. Each names the offending member by its place
// ("items[2].state must be a string") so that a test's author finds it at once.

#include <initializer_list>
#include <optional>
#include <string>

#include "json_util.h"
#include "result.h"

namespace velumo::sim {

// Refuses any member of `object` not in `allowed`.
Result<void> only_members(const Json& object, const std::string& where,
                          std::initializer_list<const char*> allowed);
// An absent member passes; a present one must be a string (or null when `nullable`).
Result<void> string_member(const Json& object, const std::string& where, const char* key,
                           bool nullable);
// An absent member passes; a present one must be true or false.
Result<void> bool_member(const Json& object, const std::string& where, const char* key);

// {"items": [{"series_uid": "...", ...}, ...], "replace": bool}, each series_uid non-empty and
// given once.
Result<void> items_body(const Json& body);

// A string member that may be null.
std::optional<std::string> text_or_null(const Json& value);

}  // namespace velumo::sim
