// Fuzzes the asset scheme's path handling: any request path is answered from the table, unless
// its escapes are malformed.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/asset_lookup.h"
#include "core/test_asset_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto policy = velumo::build_content_policy({"http://ipc.localhost", "a", "b"});
  static const std::pair<std::string, std::string> files[] = {
      {"/index.html", "<!doctype html><title>x</title>"},
      {"/assets/index-a.js", "export {}"},
      {"/assets/index-a.css", "body{}"},
      {"/docs/index.html", "<!doctype html>docs"},
  };
  static const velumo::TestTable table = [] {
    velumo::TestTable made;
    for (const auto& [path, content] : files) made.add(path, content);
    return made;
  }();
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const auto response = velumo::lookup_asset(table.table(), policy, path);
  if (response.status == 400) {
    // Only a malformed escape fails, and it never gets a file.
    if (velumo::percent_decode(path) || !response.served_path.empty()) std::abort();
    return 0;
  }
  if (response.status != 200) std::abort();
  bool known = false;
  for (const auto& [file, content] : files) {
    if (file == response.served_path) known = response.body == content;
  }
  if (!known) std::abort();
  return 0;
}
