#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/asset_lookup.h"

namespace velumo {

inline constexpr std::string_view kAssetScheme = "velumo";
inline constexpr std::string_view kAssetHost = "localhost";

// The asset scheme's answer to one request, complete for the backend to hand over as it is.
struct AssetReply {
  // Non-empty when the request is not answered but fails with this text (the web view's load
  // error), as a request for another host does.
  std::string failure;
  int status = 200;
  std::string reason;  // the status line's reason phrase
  std::string content_type;
  // Content-Type first (so the page's fetch() sees it like any HTTP response's), then the
  // lookup's own, such as the content security policy.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The request path (still percent-encoded) of an address of the asset scheme,
// "velumo://localhost[:port]/<path>[?query][#fragment]"; nullopt for another scheme or host, or
// an address without an authority or with a malformed port.
std::optional<std::string_view> asset_request_path(std::string_view uri);

// Answers one request address of the asset scheme from the embedded table (see lookup_asset).
AssetReply answer_asset_request(const AssetTable& table, const ContentPolicy& policy,
                                std::string_view uri);

std::string_view reason_phrase(int status);

}  // namespace velumo
