// Fuzzes the asset scheme's request addresses: only the asset host is answered, and every
// answer comes from the table.
#include <brotli/encode.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/asset_request.h"
#include "core/test_asset_table.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto policy = velumo::build_content_policy({"http://ipc.localhost", "a", "b"});
  static const velumo::TestTable files = [] {
    velumo::TestTable made;
    made.add("/index.html", "<!doctype html><title>x</title>");
    made.add("/assets/index-a.js", "export {}");
    return made;
  }();
  const std::string_view uri(reinterpret_cast<const char*>(data), size);
  const auto path = velumo::asset_request_path(uri);
  const auto reply = velumo::answer_asset_request(files.table(), policy, uri);
  if (!path) {
    require(reply.failure == "Unknown asset host" && reply.body.empty());
    return 0;
  }
  // The path is what follows the authority, up to a query or fragment.
  require(path->find_first_of("?#") == std::string_view::npos);
  require(path->empty() || path->front() == '/');
  require(uri.substr(0, uri.find_first_of("?#")).ends_with(*path));
  require(reply.failure.empty());
  require(!reply.headers.empty() && reply.headers.front().first == "Content-Type" &&
          reply.headers.front().second == reply.content_type);
  if (!velumo::percent_decode(*path)) {
    require(reply.status == 400 && reply.reason == "Bad Request" && reply.headers.size() == 1);
    return 0;
  }
  require(reply.status == 200 && reply.reason == "OK");
  require(reply.body == "<!doctype html><title>x</title>" || reply.body == "export {}");
  return 0;
}
