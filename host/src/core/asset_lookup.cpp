/*
 * Turns a request path into a response from the embedded table. The path is decoded once and
 * trimmed to a key, the key is resolved through a chain of fallbacks, and the asset found is
 * decompressed and given a content type. HTML documents also get a policy header that combines the
 * table's global script hashes with the document's own. Each failing step returns early with its
 * own status, and no state is kept between calls.
 */
#include "core/asset_lookup.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace velumo {

namespace {

// Returns -1 for anything but a hex digit; callers must test for it before doing arithmetic.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with_ci(std::string_view text, std::string_view suffix) {
  // Without this check the subtraction below would step in front of the text's first character.
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<long>(suffix.size()),
                    [](char a, char b) {
                      // The casts matter: tolower is undefined for negative values, which bytes
                      // above 127 have where char is signed.
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

std::optional<std::string> decompress(const EmbeddedAsset& asset) {
  std::string out(asset.original_size, '\0');
  // Goes in as the buffer's capacity and comes back as the number of bytes written. A stream
  // longer than the declared size makes the decoder fail; a shorter one decodes but is caught by
  // the size comparison.
  std::size_t decoded_size = out.size();
  const auto result =
      BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &decoded_size,
                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.original_size) {
    return std::nullopt;
  }
  return out;
}

const EmbeddedAsset* resolve(const AssetTable& table, const std::string& key) {
  // An exact key wins over the fallbacks. "/guide" is tried as "/guide", "/guide.html" and
  // "/guide/index.html" before the page document; null means that even "/index.html" is absent.
  if (const auto* asset = table.find(key)) return asset;
  if (const auto* asset = table.find(key + ".html")) return asset;
  if (const auto* asset = table.find(key + "/index.html")) return asset;
  return table.find("/index.html");
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // The "%" and two digits need three characters; "/%4" has only two left at the "%".
    if (text.size() - i < 3) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // "%2F" gives 2 * 16 + 15 = 47, a slash. The output is not scanned again, so "%2541" becomes
    // "%41" and stays that way.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::string content_type_for(std::string_view path, std::string_view body) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kByExtension{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  }};
  // The leading dots keep the entries apart: "a.mjs" does not end in ".js", nor "a.html" in
  // ".htm".
  for (const auto& [extension, type] : kByExtension) {
    if (ends_with_ci(path, extension)) return std::string(type);
  }
  // No known extension: recognise an HTML document by its start.
  auto start = body.find_first_not_of(" \t\r\n\f");
  if (start != std::string_view::npos) {
    // Enough for the longer prefix tested below, which has 14 characters.
    std::string head(body.substr(start, 15));
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (head.starts_with("<!doctype html") || head.starts_with("<html")) return "text/html";
  }
  return "application/octet-stream";
}

AssetResponse lookup_asset(const AssetTable& table, const ContentPolicy& policy,
                           std::string_view request_path) {
  AssetResponse response;
  auto decoded = percent_decode(request_path);
  if (!decoded) {
    // Not index.html: a page that asked for something else must not get the page document.
    response.status = 400;
    response.content_type = "text/plain";
    response.body = "Malformed percent escape in the request path";
    return response;
  }
  std::string path = std::move(*decoded);
  while (!path.empty() && path.back() == '/') path.pop_back();
  // Trailing slashes are gone by now, so "//" is already empty and becomes index.html. Just one
  // leading slash is dropped: "//a" keeps the key "//a". Decoding came first, so "%2F" counts as a
  // slash in both steps.
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  const std::string key = "/" + path;

  const EmbeddedAsset* asset = resolve(table, key);
  if (asset == nullptr) {
    // Only a table without "/index.html" gets here; the product's table always has one.
    response.status = 404;
    response.content_type = "text/plain";
    return response;
  }
  auto body = decompress(*asset);
  if (!body) {
    response.status = 500;
    response.content_type = "text/plain";
    return response;
  }
  response.served_path = std::string(asset->path);
  // Typed by the key that answered, not by the request, so a missing ".woff2" served as the page
  // is still text/html. Must come before the body is moved away.
  response.content_type = content_type_for(asset->path, *body);
  response.body = std::move(*body);
  if (response.content_type == "text/html") {
    // Copied into a vector because the document's hashes are appended to the global ones; the
    // styles have a single source and stay a span, empty when the document has no entry.
    std::vector<std::string_view> scripts(table.global_script_hashes.begin(),
                                          table.global_script_hashes.end());
    std::span<const std::string_view> styles;
    if (const auto* hashes = table.hashes_for(asset->path)) {
      scripts.insert(scripts.end(), hashes->scripts.begin(), hashes->scripts.end());
      styles = hashes->styles;
    }
    response.headers.emplace_back("Content-Security-Policy",
                                  policy.with_hashes(scripts, styles).str());
  }
  return response;
}

}  // namespace velumo
