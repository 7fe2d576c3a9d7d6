/*
 * Answers a full asset address: it takes the address apart by hand, checks scheme, host and port,
 * and passes the path, still encoded, to the table lookup. The lookup's result is then repacked as
 * a reply with a reason phrase and Content-Type as its first header. An address that is refused
 * never reaches the lookup and gives a reply with only a failure text.
 */
#include "core/asset_request.h"

namespace velumo {

namespace {

// Folds only the first argument, so the second must already be lower case, as the scheme constant
// is. Only ASCII letters fold, whatever the locale.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string_view> asset_request_path(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos || !equal_ignoring_case(uri.substr(0, colon), kAssetScheme)) {
    return std::nullopt;
  }
  auto rest = uri.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  const auto authority_end = rest.find_first_of("/?#");
  auto authority = rest.substr(0, authority_end);
  // The path runs from the end of the authority to the query or fragment.
  auto path =
      authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  path = path.substr(0, path.find_first_of("?#"));

  // Drops user information up to the last "@", so in "localhost@elsewhere" the host compared is
  // "elsewhere".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  // The host is compared as it stands: the scheme is not a special one, so the web view neither
  // lowers its case nor decodes it.
  const auto port_colon = authority.find(':');
  if (authority.substr(0, port_colon) != kAssetHost) return std::nullopt;
  if (port_colon != std::string_view::npos) {
    const auto port = authority.substr(port_colon + 1);
    // At most five digits can reach the conversion, so it cannot overflow. "99999" passes this
    // test and fails the range check; an empty port, as in "localhost:", is accepted.
    if (port.size() > 5) return std::nullopt;
    for (char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    if (!port.empty() && std::stoul(std::string(port)) > 65535) return std::nullopt;
  }
  // A view into the caller's address, valid only as long as that text is. It may be empty, which
  // is a success and not the same as nullopt.
  return path;
}

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    default:
      return "Internal Server Error";
  }
}

AssetReply answer_asset_request(const AssetTable& table, const ContentPolicy& policy,
                                std::string_view uri) {
  AssetReply reply;
  const auto path = asset_request_path(uri);
  if (!path) {
    // Status keeps its default of 200 here, so callers must look at the failure text first.
    reply.failure = "Unknown asset host";
    return reply;
  }
  auto answer = lookup_asset(table, policy, *path);
  reply.status = answer.status;
  reply.reason = std::string(reason_phrase(answer.status));
  reply.content_type = answer.content_type;
  reply.headers.emplace_back("Content-Type", answer.content_type);
  for (auto& header : answer.headers) reply.headers.push_back(std::move(header));
  reply.body = std::move(answer.body);
  return reply;
}

}  // namespace velumo
