/*
 * Drives admit_command with the real updater plugin and the real token handler, so the replies
 * checked are those the page would get. The fixture writes a token file, builds plugin and handler
 * around it and removes the file afterwards. The tests then vary the grants: none at all, a mix of
 * allowed and denied entries, and finally no handler.
 */
#include "core/command_admission.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/app_builder.h"
#include "core/token_command.h"
#include "core/updater.h"

namespace velumo {
namespace {

// 64 hex digits in both cases, so a reply that changed the case of the token would fail the
// comparison.
const std::string kToken = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";

class Admission : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time from sharing one file.
    path_ = (std::filesystem::temp_directory_path() /
             ("velumo-admission-" + std::to_string(::getpid()) + ".token"))
                .string();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the handler is made. The newline is not part of the token the test expects back.
    std::ofstream(path_) << kToken << "\n";
    plugins_.push_back(make_updater_plugin());
    handler_ = make_token_command_handler(path_);
  }
  void TearDown() override { std::filesystem::remove(path_); }

  InvokeReply invoke(const ResolvedGrants& grants, std::string_view window, std::string_view name) {
    return admit_command(grants, plugins_, handler_, window, name, nlohmann::json{{"a", 1}});
  }

  std::string path_;
  std::vector<Plugin> plugins_;
  CommandHandler handler_;
};

TEST_F(Admission, TheProductsEmptyGrants) {
  struct Case {
    std::string name;
    bool ok;
    std::string value;
  };
  // Names must match exactly: other case, a trailing space or a missing letter is not found.
  // "plugin:updater" has no bar, so it counts as an application command and is not found, whereas
  // "plugin:|get_ipc_token" has one and meets the grants despite its empty plugin name.
  const Case cases[] = {
      {"get_ipc_token", true, kToken},
      {"Get_ipc_token", false, "Command Get_ipc_token not found"},
      {"GET_IPC_TOKEN", false, "Command GET_IPC_TOKEN not found"},
      {"get_ipc_tokenx", false, "Command get_ipc_tokenx not found"},
      {"get_ipc_token ", false, "Command get_ipc_token  not found"},
      {"get_ipc_toke", false, "Command get_ipc_toke not found"},
      {"", false, "Command  not found"},
      {"plugin:updater|check", false, "Command plugin:updater|check not allowed by ACL"},
      {"plugin:updater|download_and_install", false,
       "Command plugin:updater|download_and_install not allowed by ACL"},
      {"plugin:window|set_title", false, "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:core:window|close", false, "Command plugin:core:window|close not allowed by ACL"},
      {"plugin:unknown|anything", false, "Command plugin:unknown|anything not allowed by ACL"},
      {"plugin:updater", false, "Command plugin:updater not found"},
      {"plugin:|get_ipc_token", false, "Command plugin:|get_ipc_token not allowed by ACL"},
  };
  const ResolvedGrants none;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = invoke(none, "main", c.name);
    EXPECT_EQ(reply.ok, c.ok);
    EXPECT_EQ(reply.value, c.value);
  }
}

TEST_F(Admission, GrantsAreCheckedPerWindowAndDenialWins) {
  ResolvedGrants grants;
  // "nonexistent" is granted on purpose: it gets past the grants and shows that the plugin's own
  // command list is still consulted. "install" is both allowed here and denied below.
  grants.allowed = {{"main", "plugin:updater|check"},
                    {"main", "plugin:updater|install"},
                    {"main", "plugin:updater|nonexistent"}};
  grants.denied = {{"main", "plugin:updater|install"}};

  // Admitted: reaches the dormant facility, which starts nothing.
  const auto check = invoke(grants, "main", "plugin:updater|check");
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.value, "Update command check is not available: the update channel is dormant");
  // The same command from a window without an entry is refused, so a grant to "main" does not
  // carry over.
  EXPECT_EQ(invoke(grants, "other", "plugin:updater|check").value,
            "Command plugin:updater|check not allowed by ACL");
  EXPECT_EQ(invoke(grants, "main", "plugin:updater|install").value,
            "Command plugin:updater|install not allowed by ACL");
  EXPECT_EQ(invoke(grants, "main", "plugin:updater|nonexistent").value,
            "Command plugin:updater|nonexistent not found");
}

TEST_F(Admission, WithoutAHandlerEveryAppCommandIsNotFound) {
  // Calls admit_command directly, because the fixture's invoke would pass its handler. An empty
  // std::function tests false and is skipped; calling it would throw.
  const auto reply = admit_command({}, plugins_, CommandHandler{}, "main", "get_ipc_token", {});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, "Command get_ipc_token not found");
}

}  // namespace
}  // namespace velumo
