/*
 * Checks AppCore through contexts made from the shared test settings, without a window or a
 * platform backend. One test removes a plugin's section and expects construction to fail; the
 * other compares the plans of a product build, a development build and a build whose window is not
 * created.
 */
#include "core/app_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/bridge_script.h"
#include "core/test_settings.h"
#include "core/updater.h"

namespace velumo {
namespace {

// Contexts keep a pointer to this table, so it has to outlive them; a namespace constant does.
const AssetTable kNoAssets{};

TEST(AppCore, PluginsReadTheirSectionWhenTheApplicationIsBuilt) {
  AppBuilder builder;
  builder.plugin(make_updater_plugin());
  auto context = build_app_context(test_settings(), kNoAssets);
  // The section is removed only after the context is built, because build_app_context reads it
  // itself and would throw first.
  context.config.plugins.erase("updater");
  EXPECT_THROW(AppCore(std::move(builder), std::move(context)), std::runtime_error);
}

TEST(AppCore, PlansTheShellAndItsWindowsForProductAndDevelopmentBuilds) {
  AppBuilder good;
  good.plugin(make_updater_plugin());
  const AppCore core(std::move(good), build_app_context(test_settings(), kNoAssets));
  EXPECT_EQ(core.page_origin(), "velumo://localhost");
  const auto shell = core.shell_plan();
  EXPECT_EQ(shell.application_name, "Velumo Dashboard");
  EXPECT_EQ(shell.application_id, "com.example.velumo-dashboard");
  EXPECT_TRUE(shell.serve_assets);
  // ASSERT stops the test here if there is no menu, before the optional is dereferenced below.
  ASSERT_TRUE(core.menu_bar().has_value());
  EXPECT_EQ(core.menu_bar()->about.title, "About Velumo Dashboard");
  EXPECT_EQ(core.menu_bar()->about.version, "0.1.0");
  const auto plans = core.window_plans();
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0].window.label, "main");
  EXPECT_EQ(plans[0].start_url, "velumo://localhost/index.html");
  EXPECT_EQ(plans[0].bridge_channel, "velumoIpc");
  EXPECT_EQ(plans[0].bridge_script, compose_bridge_script(core.context().script_apis));
  EXPECT_FALSE(plans[0].developer_tools);
  EXPECT_FALSE(plans[0].accepts_drops);

  auto dev_settings = test_settings();
  dev_settings.dev_server_url = "http://127.0.0.1:1420";
  AppBuilder no_menu;
  no_menu.default_menu = false;
  // No plugin is registered, so the updater section in the context simply goes unread by the
  // constructor.
  const AppCore dev(std::move(no_menu), build_app_context(dev_settings, kNoAssets));
  EXPECT_EQ(dev.page_origin(), "http://127.0.0.1:1420");
  EXPECT_FALSE(dev.shell_plan().serve_assets);
  EXPECT_FALSE(dev.menu_bar().has_value());
  // The window's index.html is dropped in development, leaving only the root path.
  EXPECT_EQ(dev.window_plans().at(0).start_url, "http://127.0.0.1:1420/");
  EXPECT_TRUE(dev.window_plans().at(0).developer_tools);

  auto hidden = build_app_context(test_settings(), kNoAssets);
  hidden.config.windows[0].create = false;
  EXPECT_TRUE(AppCore(AppBuilder{}, std::move(hidden)).window_plans().empty());
}

}  // namespace
}  // namespace velumo
