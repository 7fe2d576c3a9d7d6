// Fuzzes the asset scheme's path handling: any request path is answered from the table.
#include <brotli/encode.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "core/asset_lookup.h"

namespace {

struct Table {
  std::deque<std::string> paths, contents, compressed;
  std::vector<velumo::EmbeddedAsset> assets;

  void add(std::string path, std::string content) {
    std::string out(BrotliEncoderMaxCompressedSize(content.size()), '\0');
    std::size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                          content.size(), reinterpret_cast<const std::uint8_t*>(content.data()),
                          &size, reinterpret_cast<std::uint8_t*>(out.data()));
    out.resize(size);
    paths.push_back(std::move(path));
    contents.push_back(std::move(content));
    compressed.push_back(std::move(out));
    const auto& bytes = compressed.back();
    assets.push_back({paths.back(),
                      {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()},
                      contents.back().size()});
  }
};

const Table& table() {
  static const Table t = [] {
    Table made;
    made.add("/index.html", "<!doctype html><title>x</title>");
    made.add("/assets/index-a.js", "export {}");
    made.add("/assets/index-a.css", "body{}");
    made.add("/docs/index.html", "<!doctype html>docs");
    return made;
  }();
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto policy = velumo::build_content_policy({"http://ipc.localhost", "a", "b"});
  const auto& t = table();
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const auto response = velumo::lookup_asset({t.assets, {}, {}}, policy, path);
  if (response.status != 200) std::abort();
  bool known = false;
  for (std::size_t i = 0; i < t.paths.size(); ++i) {
    if (t.paths[i] == response.served_path) known = response.body == t.contents[i];
  }
  if (!known) std::abort();
  return 0;
}
