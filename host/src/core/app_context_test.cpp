/*
 * Checks the application context built from the shared test settings: its fixed window, policy and
 * permission values, the settings it refuses, the bridge script composed from its APIs, and the
 * dedicated thread it is built on. The contexts are built with an asset table that holds nothing,
 * so no result here depends on embedded files. The death tests run their statement in a child
 * process, because a failed build ends the process and a lowered address space limit would
 * otherwise stay in force for the tests that follow.
 */
#include "core/app_context.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <fstream>
#include <stdexcept>

#include "core/bridge_script.h"
#include "core/test_settings.h"
#include "core/updater.h"

namespace velumo {
namespace {

// At namespace scope, so lambdas that capture nothing can still pass it on.
const AssetTable kNoAssets{};

TEST(AppContext, HoldsTheStaticDescription) {
  const auto context = build_app_context(test_settings(), kNoAssets);
  const auto& identity = context.config.identity;
  EXPECT_EQ(identity.product_name, "Velumo Dashboard");
  EXPECT_EQ(identity.version, "0.1.0");
  EXPECT_EQ(identity.bundle_identifier, "com.example.velumo-dashboard");
  EXPECT_EQ(identity.package_name, "velumo-dashboard");
  EXPECT_EQ(identity.description, "");
  EXPECT_EQ(identity.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                      "icons/128x128@2x.png", "icons/icon.icns",
                                                      "icons/icon.ico"}));

  // An ASSERT, because the next line indexes the first window and would read past the end of an
  // empty list.
  ASSERT_EQ(context.config.windows.size(), 1u);
  const auto& main = context.config.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Velumo Dashboard");
  EXPECT_EQ(main.width, 1024.0);
  EXPECT_EQ(main.height, 768.0);

  EXPECT_FALSE(context.config.build.use_dev_server);
  EXPECT_EQ(context.config.csp.str(),
            "default-src 'self'; connect-src 'self' http://127.0.0.1:* http://ipc.localhost "
            "https://*.example.com https://*.example.net; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data:; font-src 'self' data:");

  // Compared as parsed JSON, so key order and spacing in the literal do not matter. The raw string
  // is closed and reopened around the key, which goes in unescaped; Base64 text has no character
  // that JSON would need escaped.
  EXPECT_EQ(context.config.plugins.at("updater"), nlohmann::json::parse(R"({
              "endpoints": ["https://packages.example.com/apps/updates/raw/branch/main/velumo-desktop/latest.json"],
              "pubkey": ")" + test_settings().update_pubkey + R"(",
              "windows": {"installMode": "passive"}})"));

  EXPECT_TRUE(context.grants.allowed.empty());
  EXPECT_TRUE(context.grants.denied.empty());
  const auto* updater = context.permissions.find("updater");
  // Stops the test here on a miss, since the lines below dereference the pointer.
  ASSERT_NE(updater, nullptr);
  EXPECT_EQ(updater->permission_names(),
            (std::vector<std::string>{"allow-check", "deny-check", "allow-download",
                                      "deny-download", "allow-install", "deny-install",
                                      "allow-download_and_install", "deny-download_and_install"}));
  // Only the "allow-" half of the names above belongs to the default set.
  EXPECT_EQ(updater->default_set,
            (std::vector<std::string>{"allow-check", "allow-download", "allow-install",
                                      "allow-download_and_install"}));
  for (const char* plugin : {"core:app", "core:event", "core:image", "core:menu", "core:path",
                             "core:resources", "core:tray", "core:webview", "core:window"}) {
    EXPECT_NE(context.permissions.find(plugin), nullptr) << plugin;
  }
  EXPECT_EQ(context.package.name, "Velumo Dashboard");
  EXPECT_EQ(context.package.package_name, "velumo-dashboard");
  EXPECT_EQ(context.package.authors, "Example Maker <https://example.com>");
}

TEST(AppContext, RefusesUnusableSettings) {
  // Each case spoils one field of otherwise good settings, so the exception can be put down to
  // that field. The one-line key has 148 + 4 = 152 characters, which is 38 whole Base64 groups: it
  // decodes, to 112 bytes with no line break among them, and so gets past a plain Base64 check.
  const std::vector<std::pair<const char*, void (*)(BuildSettings&)>> cases = {
      {"short pubkey", [](BuildSettings& s) { s.update_pubkey.pop_back(); }},
      {"pubkey not Base64", [](BuildSettings& s) { s.update_pubkey[10] = '*'; }},
      {"pubkey of one line",
       [](BuildSettings& s) { s.update_pubkey = std::string(148, 'Q') + "QQ=="; }},
      {"empty update host", [](BuildSettings& s) { s.update_host = ""; }},
      {"bundle domain with a space", [](BuildSettings& s) { s.bundle_id_domain = "com.ex ample"; }},
      {"empty bundle domain", [](BuildSettings& s) { s.bundle_id_domain = ""; }},
      {"version not semantic", [](BuildSettings& s) { s.version = "0.1"; }},
  };
  for (const auto& [name, spoil] : cases) {
    SCOPED_TRACE(name);
    // A fresh copy for each case, so one spoiled field does not carry over into the next.
    auto settings = test_settings();
    spoil(settings);
    EXPECT_THROW(build_app_context(settings, kNoAssets), std::invalid_argument);
  }
}

TEST(AppContext, BridgeScriptInstallsOneFrozenGlobal) {
  const auto context = build_app_context(test_settings(), kNoAssets);
  const auto script = compose_bridge_script(context.script_apis);
  EXPECT_NE(script.find("Object.defineProperty(window, '__VELUMO_HOST__'"), std::string::npos);
  EXPECT_NE(script.find("Object.freeze(api)"), std::string::npos);
  EXPECT_NE(script.find("messageHandlers"), std::string::npos);
  // Pins the conditional: the handlers object is tested before it is indexed, so a window without
  // one does not make the script throw at this point.
  EXPECT_NE(script.find("handlers ? handlers['velumoIpc']"), std::string::npos);
  EXPECT_NE(script.find("'plugin:updater|check'"), std::string::npos);
}

TEST(ContextThread, BuildsOnItsOwnNamedThreadWith8MiBStack) {
  const pthread_t caller = pthread_self();
  bool other_thread = false;
  std::size_t stack_size = 0;
  // Linux limits a thread name to 16 bytes with its terminator; "context-create" takes 14 + 1 =
  // 15.
  char name[16] = {};
  // The lambda runs on the other thread and writes this test's locals by reference. Reading them
  // afterwards is sound because the call hands back the context that the lambda returns, so the
  // lambda has finished by then.
  auto context = build_context_on_dedicated_thread([&] {
    other_thread = !pthread_equal(caller, pthread_self());
    pthread_attr_t attr;
    // Reads the attributes of the running thread, not the defaults for new ones; the filled object
    // has to be destroyed again.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack_size);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    return build_app_context(test_settings(), kNoAssets);
  });
  EXPECT_TRUE(other_thread);
  // A lower bound, since the system may round a stack size up.
  EXPECT_GE(stack_size, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "context-create");
  EXPECT_EQ(context.config.identity.product_name, "Velumo Dashboard");
}

TEST(ContextThreadDeathTest, FailedContextExitsWith101) {
  // The line break inside the exception text arrives as a space, which keeps the report on one
  // line; the anchors at both ends prove that nothing else is printed.
  EXPECT_EXIT(build_context_on_dedicated_thread(
                  []() -> AppContext { throw std::runtime_error("bad\nsetting"); }),
              ::testing::ExitedWithCode(101),
              "^creation of the generated application context panicked: bad setting\n$");
  // The same exit, now reached through a real settings check instead of a thrown stand-alone
  // error. The pattern has no end anchor, so the rest of the reason may change.
  auto bad = test_settings();
  bad.update_pubkey = "short";
  EXPECT_EXIT(build_context_on_dedicated_thread([&] { return build_app_context(bad, kNoAssets); }),
              ::testing::ExitedWithCode(101),
              "creation of the generated application context panicked: updater: pubkey");
}

// Leaves no room for an 8 MiB stack in the address space, then asks for the context thread.
void build_without_address_space() {
  // The first field of statm is the total size of the address space in pages, hence the
  // multiplication by the page size.
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const auto used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  const rlimit limit{used + 2 * 1024 * 1024, used + 2 * 1024 * 1024};
  // With 2 MiB left above current use, an 8 MiB stack cannot be mapped and thread creation fails.
  // The limit holds for the whole process and the hard limit drops too, so call this only in a
  // death test's child.
  setrlimit(RLIMIT_AS, &limit);
  build_context_on_dedicated_thread([] { return build_app_context(test_settings(), kNoAssets); });
}

TEST(ContextThreadDeathTest, ThreadThatCannotBeCreatedAborts) {
  EXPECT_DEATH(build_without_address_space(),
               "unable to create thread with 8MiB stack: Resource temporarily unavailable");
}

}  // namespace
}  // namespace velumo
