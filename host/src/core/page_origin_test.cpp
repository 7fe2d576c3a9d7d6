/*
 * Checks the origin rules on tables of addresses, then the same rules at work in the bridge. The
 * first two tests call origin_of and judge_navigation directly and need no set-up. The last one
 * builds a whole AppCore with the token command and sends it messages from different page
 * addresses, so it also covers the way the caller's address leads to a refusal or an answer.
 */
#include "core/page_origin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/app_builder.h"
#include "core/test_settings.h"
#include "core/token_command.h"

namespace velumo {
namespace {

// An empty second value means that the address has no origin. The malformed ones matter as much as
// the good ones: a half-read host or port could otherwise pass for the application's own.
TEST(Origin, OfAbsoluteUrls) {
  const std::pair<const char*, const char*> cases[] = {
      {"velumo://localhost/index.html", "velumo://localhost"},
      {"velumo://localhost", "velumo://localhost"},
      {"VELUMO://LocalHost/x?y#z", "velumo://localhost"},
      {"velumo://localhost:8080/", "velumo://localhost:8080"},
      {"velumo://localhost.example.com/", "velumo://localhost.example.com"},
      {"velumo://user:pw@localhost/", "velumo://localhost"},
      {"velumo://evil@localhost@other/", "velumo://other"},
      {"http://127.0.0.1:1420/", "http://127.0.0.1:1420"},
      {"http://127.0.0.1:80/", "http://127.0.0.1"},
      {"https://example.com:443/a", "https://example.com"},
      {"http://[::1]:19400/health", "http://[::1]:19400"},
      {"http://[::1]/", "http://[::1]"},
      {"blob:velumo://localhost/0f1e2d3c", "velumo://localhost"},
      {"blob:http://127.0.0.1:9/x", "http://127.0.0.1:9"},
      {"blob:blob:velumo://localhost/x", ""},
      {"file:///etc/passwd", ""},
      {"data:text/html,<p>hi", ""},
      {"javascript:alert(1)", ""},
      {"about:blank", ""},
      {"velumo:/localhost/index.html", ""},
      {"http://host:12ab/", ""},
      {"http://host:1:2/", ""},
      {"http://[::1/", ""},
      {"http://[::1]x/", ""},
      {"http://ho[st/", ""},
      {"://localhost/", ""},
      {"1http://localhost/", ""},
      {"", ""},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(origin_of(url), origin) << url;
}

// The application's scheme with another host or port is refused and not handed to the browser.
// "about:blank" stays, but that is no rule for about: as a whole, as "about:config" shows.
TEST(Origin, WhereANavigationGoes) {
  const std::string app = "velumo://localhost";
  const std::pair<const char*, Navigation> cases[] = {
      {"velumo://localhost/index.html", Navigation::kStay},
      {"velumo://localhost/index.html#/logs", Navigation::kStay},
      {"blob:velumo://localhost/0f1e2d3c", Navigation::kStay},
      {"about:blank", Navigation::kStay},
      {"https://portal.example.com/studies", Navigation::kBrowser},
      {"http://127.0.0.1:19400/health", Navigation::kBrowser},
      {"velumo://other/index.html", Navigation::kRefuse},
      {"velumo://localhost:1/index.html", Navigation::kRefuse},
      {"file:///home/operator/patient.dcm", Navigation::kRefuse},
      {"data:text/html,<p>hi", Navigation::kRefuse},
      {"javascript:alert(1)", Navigation::kRefuse},
      {"mailto:someone@example.com", Navigation::kRefuse},
      {"blob:https://example.com/x", Navigation::kRefuse},
      {"about:config", Navigation::kRefuse},
      {"", Navigation::kRefuse},
  };
  for (const auto& [url, where] : cases) EXPECT_EQ(judge_navigation(app, url), where) << url;
}

TEST(Origin, OnlyTheApplicationsOwnDocumentsUseTheBridge) {
  const auto token_path =
      std::filesystem::temp_directory_path() / ("velumo-origin-" + std::to_string(::getpid()));
  // "a" is a hex digit, so 64 of them have the form of a token and the reader accepts the file.
  const std::string token(64, 'a');
  std::ofstream(token_path) << token;
  AppBuilder builder;
  // The handler has to be registered before the builder is moved into the core below.
  builder.invoke_handler(make_token_command_handler(token_path.string()));
  const AssetTable no_assets{};
  const AppCore core(std::move(builder), build_app_context(test_settings(), no_assets));

  const std::pair<const char*, const char*> refused[] = {
      {"http://127.0.0.1:19480/foreign", "http://127.0.0.1:19480"},
      {"velumo://localhost.example.com/index.html", "velumo://localhost.example.com"},
      {"velumo://localhost:8080/index.html", "velumo://localhost:8080"},
      {"file:///tmp/page.html", ""},
      {"about:blank", ""},
      {"", ""},
  };
  // The command exists and the window label is the same as in the accepted call, so only the
  // caller's address can be the cause. A caller without an origin gets the text with nothing after
  // its last space. "about:blank" is among them: a frame may show it, yet by its own address it
  // may not use the bridge.
  for (const auto& [caller, origin] : refused) {
    const auto reply = core.answer_bridge_message(R"({"command":"get_ipc_token"})", caller, "main");
    EXPECT_FALSE(reply.ok) << caller;
    EXPECT_EQ(reply.value, std::string("Commands not allowed on origin ") + origin);
  }
  // The path and the fragment are not part of the origin, so a page that routes by "#/" keeps its
  // access.
  const auto own = core.answer_bridge_message(R"({"command":"get_ipc_token","args":{}})",
                                              "velumo://localhost/index.html#/", "main");
  EXPECT_TRUE(own.ok);
  EXPECT_EQ(own.value, token);
  std::filesystem::remove(token_path);
}

}  // namespace
}  // namespace velumo
