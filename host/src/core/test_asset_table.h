#pragma once

// Test support: a small asset table built the way the embed tool builds one.
#include <brotli/encode.h>

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/asset_table.h"

namespace velumo {

// Owns the compressed bytes and the spans of a small table built the way the embed tool does.
class TestTable {
 public:
  void add(std::string path, const std::string& content) {
    std::string out(BrotliEncoderMaxCompressedSize(content.size()), '\0');
    std::size_t size = out.size();
    BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                          content.size(), reinterpret_cast<const std::uint8_t*>(content.data()),
                          &size, reinterpret_cast<std::uint8_t*>(out.data()));
    out.resize(size);
    add_raw(std::move(path), std::move(out), content.size());
  }
  void add_raw(std::string path, std::string compressed, std::size_t original_size) {
    paths_.push_back(std::move(path));
    data_.push_back(std::move(compressed));
    const auto& bytes = data_.back();
    assets_.push_back({paths_.back(),
                       {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()},
                       original_size});
  }
  AssetTable table() const { return {assets_, {}, hashes_}; }
  void set_hashes(std::string_view path, std::span<const std::string_view> scripts,
                  std::span<const std::string_view> styles) {
    hashes_.push_back({path, scripts, styles});
  }

 private:
  std::deque<std::string> paths_, data_;
  std::vector<EmbeddedAsset> assets_;
  std::vector<HtmlHashes> hashes_;
};

}  // namespace velumo
