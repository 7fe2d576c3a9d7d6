#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace velumo {

// One file of the UI build, stored Brotli-compressed in the program.
struct EmbeddedAsset {
  std::string_view path;  // absolute under the page root, e.g. "/index.html"
  std::span<const unsigned char> compressed;
  std::size_t original_size;
};

// Content-policy sources ('sha256-<Base64>') of one HTML document's inline scripts and styles.
struct HtmlHashes {
  std::string_view path;
  std::span<const std::string_view> scripts;
  std::span<const std::string_view> styles;
};

// The embedded asset table and its content-policy hash table, generated at build time.
struct AssetTable {
  std::span<const EmbeddedAsset> assets;
  // Hashes of scripts the shell itself puts into every document (none: the bridge is a user
  // script, which WebKit runs outside the page's policy).
  std::span<const std::string_view> global_script_hashes;
  std::span<const HtmlHashes> html_hashes;

  const EmbeddedAsset* find(std::string_view path) const {
    for (const auto& asset : assets) {
      if (asset.path == path) return &asset;
    }
    return nullptr;
  }
  const HtmlHashes* hashes_for(std::string_view path) const {
    for (const auto& entry : html_hashes) {
      if (entry.path == path) return &entry;
    }
    return nullptr;
  }
};

// Defined by the source that the embed tool generates for each host executable.
const AssetTable& embedded_assets();

}  // namespace velumo
