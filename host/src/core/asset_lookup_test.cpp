/*
 * Exercises path resolution, content types, decompression and policy headers against a small table
 * built in memory. The fixture fills the table before each test, and its get() sends a path
 * through the whole lookup with one fixed policy. Damaged or incomplete tables are built
 * separately, in a test without the fixture, and percent decoding is also tested by itself.
 */
#include "core/asset_lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "core/test_asset_table.h"

namespace velumo {
namespace {

const std::string kIndex =
    "<!doctype html><html><head><script>window.ok=1</script><style>p{color:red}</style>"
    "</head><body></body></html>";
const std::string kScript = "console.log('bundle')";
const std::string kStyle = "body{margin:0}";

const std::string_view kScriptHashes[] = {"'sha256-c2NyaXB0'"};
const std::string_view kStyleHashes[] = {"'sha256-c3R5bGU='"};

class AssetLookup : public ::testing::Test {
 protected:
  // The entries are chosen to reach each step of the fallback chain: exact keys, "/docs" through
  // ".html", "/guide" through "/index.html". "/page" and "/blob" have no extension, so their types
  // must come from their content. Only "/index.html" gets hashes of its own.
  void SetUp() override {
    files_.add("/index.html", kIndex);
    files_.add("/assets/index-Ab_9-x.js", kScript);
    files_.add("/assets/index-Ab_9-x.css", kStyle);
    files_.add("/docs.html", "<!doctype html><p>docs</p>");
    files_.add("/guide/index.html", "<!doctype html><p>guide</p>");
    files_.add("/page", "  <!DOCTYPE html><p>no extension</p>");
    files_.add("/blob", "\x01\x02 binary");
    files_.set_hashes("/index.html", kScriptHashes, kStyleHashes);
  }
  AssetResponse get(std::string_view path) { return lookup_asset(files_.table(), policy_, path); }

  TestTable files_;
  ContentPolicy policy_ = build_content_policy({"http://ipc.localhost", "a.example", "b.example"});
};

TEST_F(AssetLookup, ResolvesPathsByTheSchemeRules) {
  using namespace std::string_literals;
  struct Case {
    std::string request;
    std::string served;
    std::string type;
  };
  // Dot segments are not resolved; "/assets/../index.html" is simply a key that the table lacks,
  // and so falls back to the page. "%00" likewise becomes a real zero byte in the key instead of
  // cutting it short. The s suffix on the literal with "\0" keeps the text after that byte, which
  // a plain C string would lose.
  const Case cases[] = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"//", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"index.html", "/index.html", "text/html"},
      {"/assets/index-Ab_9-x.js", "/assets/index-Ab_9-x.js", "text/javascript"},
      {"/assets/index-Ab_9-x.css", "/assets/index-Ab_9-x.css", "text/css"},
      {"/assets/index-Ab_9-x.js/", "/assets/index-Ab_9-x.js", "text/javascript"},
      {"/assets%2Findex-Ab_9-x.js", "/assets/index-Ab_9-x.js", "text/javascript"},
      {"/%61ssets/index-Ab_9-x.cs%73", "/assets/index-Ab_9-x.css", "text/css"},
      {"/docs", "/docs.html", "text/html"},
      {"/guide", "/guide/index.html", "text/html"},
      {"/guide/", "/guide/index.html", "text/html"},
      {"/page", "/page", "text/html"},
      {"/blob", "/blob", "application/octet-stream"},
      // Everything else gets the page document, never an error.
      {"/fonts/IBMPlexSans.woff2", "/index.html", "text/html"},
      {"/series/1.2.840/detail", "/index.html", "text/html"},
      {"/assets/../index.html", "/index.html", "text/html"},
      {"/../../etc/passwd", "/index.html", "text/html"},
      {"/%2e%2e/%2e%2e/etc/passwd", "/index.html", "text/html"},
      {"/assets/index-Ab_9-x.js%00", "/index.html", "text/html"},
      {"/assets/index-Ab_9-x.js\0.css"s, "/index.html", "text/html"},
      {"/" + std::string(200000, 'a'), "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    // Shortened because one request is 200,001 characters long.
    SCOPED_TRACE(c.request.substr(0, 60));
    const auto response = get(c.request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.served_path, c.served);
    EXPECT_EQ(response.content_type, c.type);
  }
}

TEST_F(AssetLookup, MalformedEscapesFailInsteadOfServingThePage) {
  // In "/%%41" the first "%" is followed by "%4", so the request fails although a valid escape
  // comes right after. A single bad escape is enough: "/index.html%" is refused even though the
  // rest names a file.
  const std::string cases[] = {
      "/%",  "/%4", "/%zz/index.html", "/index.html%", "/assets/index-Ab_9-x.js%2",
      "/%%41", "/%G1", "/%1g", std::string(100000, '%'),
  };
  for (const auto& request : cases) {
    SCOPED_TRACE(request.substr(0, 60));
    const auto response = get(request);
    EXPECT_EQ(response.status, 400);
    // Empty because the lookup returns before it touches the table, so the fallback to the page
    // does not apply.
    EXPECT_EQ(response.served_path, "");
    EXPECT_EQ(response.content_type, "text/plain");
    EXPECT_EQ(response.body, "Malformed percent escape in the request path");
    EXPECT_TRUE(response.headers.empty());
  }
}

TEST_F(AssetLookup, BodyIsTheDecompressedFile) {
  EXPECT_EQ(get("/").body, kIndex);
  EXPECT_EQ(get("/assets/index-Ab_9-x.js").body, kScript);
  EXPECT_EQ(get("/assets/index-Ab_9-x.css").body, kStyle);
}

TEST_F(AssetLookup, PolicyHeaderOnHtmlOnly) {
  const auto index = get("/");
  // Has to hold before the first header is indexed.
  ASSERT_EQ(index.headers.size(), 1u);
  EXPECT_EQ(index.headers[0].first, "Content-Security-Policy");
  // The document's inline script hash joins default-src; its style hash stays out of a style-src
  // that allows 'unsafe-inline'.
  EXPECT_EQ(index.headers[0].second,
            "default-src 'self' 'sha256-c2NyaXB0'; connect-src 'self' http://127.0.0.1:* "
            "http://ipc.localhost https://*.a.example https://*.b.example; style-src 'self' "
            "'unsafe-inline'; img-src 'self' data:; font-src 'self' data:");
  // A document without hashes of its own gets the plain policy.
  const auto docs = get("/docs");
  ASSERT_EQ(docs.headers.size(), 1u);
  EXPECT_EQ(docs.headers[0].second, policy_.str());
  EXPECT_TRUE(get("/assets/index-Ab_9-x.js").headers.empty());
  EXPECT_TRUE(get("/assets/index-Ab_9-x.css").headers.empty());
  EXPECT_TRUE(get("/blob").headers.empty());
}

TEST(AssetLookupFailures, BrokenTablesNeverCrash) {
  const auto policy = build_content_policy({"http://ipc.localhost", "a.example", "b.example"});
  TestTable no_index;
  no_index.add("/app.js", kScript);
  // With no index document the whole fallback chain misses, which is the one way to a 404. An
  // exact match in the same table still answers 200.
  EXPECT_EQ(lookup_asset(no_index.table(), policy, "/").status, 404);
  EXPECT_EQ(lookup_asset(no_index.table(), policy, "/app.js").status, 200);

  TestTable corrupt;
  // Stored as it stands, without compression, so decompression yields nothing. The lookup then
  // reports 500 with an empty body instead of passing on the raw bytes.
  corrupt.add_raw("/index.html", "not brotli at all", 17);
  corrupt.add("/short.js", kScript);
  EXPECT_EQ(lookup_asset(corrupt.table(), policy, "/").status, 500);
  EXPECT_TRUE(lookup_asset(corrupt.table(), policy, "/").body.empty());

  TestTable wrong_size;
  wrong_size.add("/index.html", kIndex);
  auto table = wrong_size.table();
  // A copy of the entries, so that one size can be changed; it has to outlive the table made from
  // it below.
  std::vector<EmbeddedAsset> assets(table.assets.begin(), table.assets.end());
  // The stream itself is intact and fits the larger buffer, so the decoder succeeds. Only the
  // comparison of the decoded size with the declared one, ten bytes more, turns this into a 500.
  assets[0].original_size = kIndex.size() + 10;  // table and data disagree
  EXPECT_EQ(lookup_asset({assets, {}, {}}, policy, "/").status, 500);
}

TEST(PercentDecode, DecodesEscapesAndRefusesMalformedOnes) {
  EXPECT_EQ(percent_decode("%41%62%2f%2F"), "Ab//");
  // Built with an explicit length, since the literal alone would give an empty string.
  EXPECT_EQ(percent_decode("%00"), std::string("\0", 1));
  // Decoding works byte by byte: three escapes give the three bytes of one UTF-8 character, and
  // the space passes through unchanged.
  EXPECT_EQ(percent_decode("%e2%82%ac plain"), "\xE2\x82\xAC plain");
  EXPECT_EQ(percent_decode(""), "");
  // Covers a lone "%" at the end, a bad first digit, a missing second digit, a bad second digit
  // and a "%" in a digit's place.
  for (const char* malformed : {"100%", "%G1", "%1", "a%1g", "%%"}) {
    EXPECT_EQ(percent_decode(malformed), std::nullopt) << malformed;
  }
}

}  // namespace
}  // namespace velumo
