/*
 * Checks the two halves of asset requests: which addresses yield a path, and how a lookup result
 * becomes a reply with status, reason and headers. The first test needs no table; the second
 * builds small ones and follows a page, a script, a foreign host, a bad escape, a table without an
 * index and a broken entry.
 */
#include "core/asset_request.h"

#include <gtest/gtest.h>

#include "core/test_asset_table.h"

namespace velumo {
namespace {

TEST(AssetRequest, TakesThePathOfTheAssetHostOnly) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"velumo://localhost/index.html", "/index.html"},
      {"velumo://localhost/", "/"},
      {"velumo://localhost", ""},
      {"velumo://localhost?x=1", ""},
      {"velumo://localhost/assets/a%20b.js?v=1#top", "/assets/a%20b.js"},
      {"velumo://localhost/a#frag?not-a-query", "/a"},
      {"velumo://localhost/..%2F..%2Fetc/passwd", "/..%2F..%2Fetc/passwd"},
      {"velumo://user@localhost/x", "/x"},
      {"velumo://localhost:8080/x", "/x"},
      {"velumo://localhost:/x", "/x"},
      {"VELUMO://localhost/x", "/x"},
      {"velumo://localhost:99999/x", std::nullopt},
      {"velumo://localhost:80a/x", std::nullopt},
      {"velumo://LOCALHOST/x", std::nullopt},
      {"velumo://localhost.example.com/x", std::nullopt},
      {"velumo://localhost@elsewhere/x", std::nullopt},
      {"velumo://elsewhere/localhost/x", std::nullopt},
      {"velumo://[::1]/x", std::nullopt},
      {"velumo:localhost/x", std::nullopt},
      {"velumo:///x", std::nullopt},
      {"http://localhost/x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [uri, path] : cases) EXPECT_EQ(asset_request_path(uri), path) << uri;
}

TEST(AssetRequest, RepliesCarryTheirStatusLineAndHeaders) {
  TestTable files;
  files.add("/index.html", "<!doctype html><title>t</title>");
  files.add("/app.js", "export {}");
  const auto table = files.table();
  const auto policy = build_content_policy({"http://ipc.localhost", "a.example", "b.example"});

  // No such file, so the page document answers with 200.
  const auto page = answer_asset_request(table, policy, "velumo://localhost/missing/route");
  EXPECT_EQ(page.failure, "");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.reason, "OK");
  EXPECT_EQ(page.content_type, "text/html");
  EXPECT_EQ(page.body, "<!doctype html><title>t</title>");
  // Compared as a whole list, which fixes the order as well. The table has no hashes, so the
  // policy appears unchanged.
  EXPECT_EQ(page.headers,
            (std::vector<std::pair<std::string, std::string>>{
                {"Content-Type", "text/html"}, {"Content-Security-Policy", policy.str()}}));

  // The query is cut off before the lookup; otherwise the key would miss and the page would be
  // served.
  const auto script = answer_asset_request(table, policy, "velumo://localhost/app.js?v=2");
  EXPECT_EQ(script.body, "export {}");
  EXPECT_EQ(
      script.headers,
      (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "text/javascript"}}));

  const auto elsewhere = answer_asset_request(table, policy, "velumo://elsewhere/index.html");
  EXPECT_EQ(elsewhere.failure, "Unknown asset host");
  EXPECT_EQ(elsewhere.body, "");

  // A bad escape is still an answered request, with status 400 and no failure text, unlike the
  // foreign host above.
  const auto malformed = answer_asset_request(table, policy, "velumo://localhost/a%2");
  EXPECT_EQ(malformed.failure, "");
  EXPECT_EQ(malformed.status, 400);
  EXPECT_EQ(malformed.reason, "Bad Request");
  EXPECT_EQ(malformed.headers, (std::vector<std::pair<std::string, std::string>>{
                                   {"Content-Type", "text/plain"}}));

  TestTable no_index;
  no_index.add("/app.js", "export {}");
  const auto missing = answer_asset_request(no_index.table(), policy, "velumo://localhost/x");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.reason, "Not Found");
  TestTable broken;
  // Bytes that do not decompress lead to status 500, which takes the default reason phrase.
  broken.add_raw("/index.html", "not brotli", 10);
  EXPECT_EQ(answer_asset_request(broken.table(), policy, "velumo://localhost/").reason,
            "Internal Server Error");
}

}  // namespace
}  // namespace velumo
