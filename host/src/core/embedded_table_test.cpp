// Checks the product's own generated table: the files the window actually serves.
#include <gtest/gtest.h>

#include <regex>

#include "core/app_context.h"
#include "core/asset_lookup.h"
#include "core/asset_table.h"
#include "core/build_settings.h"

namespace velumo {
namespace {

TEST(EmbeddedTable, HoldsExactlyTheThreeFilesOfOneUiBuild) {
  const auto& table = embedded_assets();
  ASSERT_EQ(table.assets.size(), 3u);
  const auto context = build_app_context(build_settings(), table);

  const auto index = lookup_asset(table, context.config.csp, "/");
  ASSERT_EQ(index.status, 200);
  EXPECT_EQ(index.served_path, "/index.html");
  EXPECT_NE(index.body.find("<title>Velumo Dashboard</title>"), std::string::npos);
  EXPECT_NE(index.body.find("lang=\"pt-BR\""), std::string::npos);
  // The shared document has no inline code, so it carries the plain policy.
  ASSERT_EQ(index.headers.size(), 1u);
  EXPECT_EQ(index.headers[0].second, context.config.csp.str());

  const std::regex script(R"(/assets/index-[A-Za-z0-9_-]+\.js)");
  const std::regex style(R"(/assets/index-[A-Za-z0-9_-]+\.css)");
  int scripts = 0, styles = 0;
  for (const auto& asset : table.assets) {
    if (asset.path == "/index.html") continue;
    const std::string path(asset.path);
    const bool is_script = std::regex_match(path, script);
    scripts += is_script;
    styles += std::regex_match(path, style);
    // The document names it, and it is served whole with its type.
    EXPECT_NE(index.body.find("\"" + path + "\""), std::string::npos) << path;
    const auto file = lookup_asset(table, context.config.csp, path);
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.served_path, path);
    EXPECT_EQ(file.body.size(), asset.original_size);
    EXPECT_EQ(file.content_type, is_script ? "text/javascript" : "text/css");
  }
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(styles, 1);
}

}  // namespace
}  // namespace velumo
