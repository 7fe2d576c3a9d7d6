#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/asset_table.h"
#include "core/content_policy.h"

namespace velumo {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string served_path;  // the table key that answered, empty when none did
};

// Answers a request path of the asset scheme from the embedded table. Pure: no file access,
// so no request path can reach anything outside the table.
//  - the path is percent-decoded and trailing "/" dropped; a "%" not followed by two hex digits
//    makes the request fail (400) rather than guess at what the address meant;
//  - an empty path means "index.html"; a leading "/" is ignored for the lookup;
//  - a miss is retried as "<path>.html", then "<path>/index.html", then answered with
//    "index.html" (so client-side routes and missing files never fail the page);
//  - HTML answers carry the content security policy with that document's hashes.
AssetResponse lookup_asset(const AssetTable& table, const ContentPolicy& policy,
                           std::string_view request_path);

// The text with each "%XX" replaced by its byte; nullopt when a "%" is not followed by two
// hexadecimal digits.
std::optional<std::string> percent_decode(std::string_view text);

// Content type from the extension, then from the content for names without a known one.
std::string content_type_for(std::string_view path, std::string_view body);

}  // namespace velumo
