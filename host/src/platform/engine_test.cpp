/*
 * Drives the real Engine and AppCore through a backend that records hook calls instead of opening
 * windows. The fixture writes a token file and a one-page asset table, and make() builds the core
 * from them, wraps it in a RecordingEngine and starts it. The tests then raise events as a toolkit
 * would and compare the recorded calls, replies and standard error. Since start() has already run,
 * the recorded calls begin with the start-up hooks, and some tests clear them before looking at
 * later ones.
 */
#include "platform/engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/app_context.h"
#include "core/test_asset_table.h"
#include "core/test_settings.h"
#include "core/token_command.h"

namespace velumo::platform {
namespace {

namespace fs = std::filesystem;

// A backend that records what the engine asks of it.
class RecordingEngine final : public Engine {
 public:
  // With primary false the engine behaves as a second launch; downloads is the folder that
  // download_folder() reports.
  RecordingEngine(std::shared_ptr<const AppCore> core, bool primary, std::string downloads)
      : Engine(std::move(core)), primary_(primary), downloads_(std::move(downloads)) {}

  // One ordered log for start-up, raising a window and notifications. Assets, replies, dialogs and
  // browser addresses are kept in their own lists and do not appear here.
  std::vector<std::string> calls;
  std::vector<WindowPlan> windows;
  std::optional<MenuBar> menu;
  // The pointer is the native value of the exchange, so a test can tell by address which request
  // was answered.
  std::vector<std::pair<void*, AssetReply>> assets;
  std::vector<std::pair<void*, std::string>> replies;
  std::vector<std::pair<void*, DialogSpec>> dialogs;
  std::vector<std::string> browser;
  std::vector<DesktopNotification> notifications;
  // What show_notification returns; a test sets it to false to play a desktop without the service.
  bool notification_service = true;

 private:
  bool is_primary_instance() override { return primary_; }
  void prepare(const ShellPlan& plan) override {
    calls.push_back("prepare " + plan.application_id);
  }
  void install_menu(const MenuBar& bar) override {
    calls.push_back("install_menu");
    menu = bar;
  }
  void open_window(const WindowPlan& plan) override {
    calls.push_back("open_window " + plan.window.label);
    windows.push_back(plan);
  }
  void present_window(std::string_view label) override {
    calls.push_back("present_window " + std::string(label));
  }
  // An arbitrary status, recognisable when run() passes it through.
  int run_event_loop() override { return 7; }
  void serve_asset(AssetExchange exchange, AssetReply reply) override {
    assets.emplace_back(exchange.native, std::move(reply));
  }
  void deliver_bridge_reply(BridgeExchange exchange, std::string_view reply_json) override {
    // Copied into a string because the view need not stay valid after the hook returns.
    replies.emplace_back(exchange.native, std::string(reply_json));
  }
  void show_dialog(DialogExchange exchange, const DialogSpec& dialog) override {
    dialogs.emplace_back(exchange.native, dialog);
  }
  void open_in_browser(std::string_view url) override { browser.emplace_back(url); }
  std::string download_folder() override { return downloads_; }
  bool show_notification(const DesktopNotification& notification) override {
    calls.push_back("show_notification " + notification.id);
    notifications.push_back(notification);
    return notification_service;
  }

  bool primary_;
  std::string downloads_;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    work_ = fs::temp_directory_path() / ("velumo-engine-" + std::to_string(::getpid()));
    fs::create_directories(work_);
    // The temporary stream closes at the end of the statement, so the token is on disk before a
    // test reads it. The final newline is there to show that it does not reach the page.
    std::ofstream(work_ / "ipc.token") << std::string(64, 'b') << "\n";
    files_.add("/index.html", "<!doctype html><title>page</title>");
  }
  void TearDown() override { fs::remove_all(work_); }

  std::shared_ptr<RecordingEngine> make(bool primary = true) {
    // Kept in the fixture, like files_, so that the table and the bytes behind it outlive the
    // engines a test holds in local variables.
    table_ = files_.table();
    AppBuilder builder;
    builder.invoke_handler(make_token_command_handler((work_ / "ipc.token").string()));
    auto core = std::make_shared<const AppCore>(std::move(builder),
                                                build_app_context(test_settings(), table_));
    auto engine =
        std::make_shared<RecordingEngine>(std::move(core), primary, (work_ / "dl").string());
    // Called after construction because it uses virtual hooks: from the Engine constructor they
    // would not reach RecordingEngine.
    engine->start();
    return engine;
  }

  fs::path work_;
  TestTable files_;
  AssetTable table_;
};

TEST_F(EngineTest, StartsTheShellMenuAndWindowsOfTheFirstInstanceOnly) {
  const auto engine = make();
  EXPECT_EQ(engine->calls, (std::vector<std::string>{"prepare com.example.velumo-dashboard",
                                                     "install_menu", "open_window main"}));
  // ASSERT stops the test here if the window is missing, before the index below would read past
  // the end.
  ASSERT_EQ(engine->windows.size(), 1u);
  EXPECT_EQ(engine->windows[0].start_url, "velumo://localhost/index.html");
  EXPECT_EQ(engine->menu->about.title, "About Velumo Dashboard");
  engine->activated();
  EXPECT_EQ(engine->calls.back(), "present_window main");
  EXPECT_EQ(engine->run(), 7);

  // A second launch in the session sets nothing up; the first one shows itself.
  const auto second = make(false);
  // No window was opened by this instance, so there is none to bring forward.
  second->activated();
  EXPECT_TRUE(second->calls.empty());
}

TEST_F(EngineTest, AnswersEachExchangeThroughItsHook) {
  const auto engine = make();
  // The addresses of these locals serve as exchange identities; their values are not used.
  int request = 0, message = 0, other = 0;

  // The table has no such file, yet the answer is the index page, so a route of the page can be
  // loaded directly.
  engine->asset_requested("velumo://localhost/some/route", AssetExchange{&request});
  engine->asset_requested("velumo://elsewhere/", AssetExchange{&other});
  ASSERT_EQ(engine->assets.size(), 2u);
  EXPECT_EQ(engine->assets[0].first, &request);
  EXPECT_EQ(engine->assets[0].second.body, "<!doctype html><title>page</title>");
  EXPECT_EQ(engine->assets[1].first, &other);
  EXPECT_EQ(engine->assets[1].second.failure, "Unknown asset host");

  const std::string token_call = R"({"command":"get_ipc_token","args":{}})";
  engine->bridge_message("main", token_call, "velumo://localhost/index.html#/logs",
                         BridgeExchange{&message});
  // The refusal below names the origin alone, without the /foreign path.
  engine->bridge_message("main", token_call, "http://127.0.0.1:19480/foreign",
                         BridgeExchange{&other});
  engine->bridge_message("main", "not json", "velumo://localhost/index.html",
                         BridgeExchange{&other});
  // make() adds no updater plugin, and the message has no args. The expected text is the
  // permission refusal, not the "not available" answer that the plugin's own handler would give.
  engine->bridge_message("main", R"({"command":"plugin:updater|check"})",
                         "velumo://localhost/index.html", BridgeExchange{&other});
  ASSERT_EQ(engine->replies.size(), 4u);
  // The value is the 64 letters alone: the newline in the token file has been removed.
  EXPECT_EQ(engine->replies[0],
            std::make_pair(static_cast<void*>(&message),
                           R"({"ok":true,"value":")" + std::string(64, 'b') + R"("})"));
  EXPECT_EQ(
      engine->replies[1].second,
      R"({"ok":false,"value":"Commands not allowed on origin http://127.0.0.1:19480"})");
  EXPECT_EQ(engine->replies[2].second, R"({"ok":false,"value":"Malformed bridge message"})");
  EXPECT_EQ(engine->replies[3].second,
            R"({"ok":false,"value":"Command plugin:updater|check not allowed by ACL"})");
}

TEST_F(EngineTest, NavigationsStayHomeGoToTheBrowserOrNowhere) {
  const auto engine = make();
  // Capturing around all four calls also shows that the loaded address and the one sent to the
  // browser print nothing.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(engine->navigation_requested("velumo://localhost/index.html#/config", false));
  EXPECT_FALSE(engine->navigation_requested("https://portal.example.com/x", true));
  EXPECT_FALSE(engine->navigation_requested("file:///etc/hosts", false));
  EXPECT_FALSE(engine->navigation_requested("velumo://localhost/index.html", true));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "velumo-dashboard: refused to open file:///etc/hosts\n"
            "velumo-dashboard: refused to open a new window for velumo://localhost/index.html\n");
  // Exactly one address reaches the browser; the refused file address and the refused new window
  // do not.
  EXPECT_EQ(engine->browser, std::vector<std::string>{"https://portal.example.com/x"});
}

TEST_F(EngineTest, DrawsAlertAndConfirmOverTheirWindow) {
  const auto engine = make();
  int dialog = 0;
  EXPECT_TRUE(engine->dialog_requested("main", PageDialogKind::kConfirm, "Retry <b>this</b>?",
                                       DialogExchange{&dialog}));
  EXPECT_TRUE(engine->dialog_requested("main", PageDialogKind::kAlert, "Done", DialogExchange{}));
  // False leaves prompt and before-unload boxes to the web view, and the count of two below shows
  // that no box was planned for them.
  EXPECT_FALSE(
      engine->dialog_requested("main", PageDialogKind::kPrompt, "Name?", DialogExchange{}));
  EXPECT_FALSE(
      engine->dialog_requested("main", PageDialogKind::kBeforeUnload, "Leave?", DialogExchange{}));
  ASSERT_EQ(engine->dialogs.size(), 2u);
  EXPECT_EQ(engine->dialogs[0].first, &dialog);
  const DialogSpec& confirm = engine->dialogs[0].second;
  EXPECT_EQ(confirm.window, "main");
  // The title comes from the window's configuration, which the engine finds by label.
  EXPECT_EQ(confirm.title, "Velumo Dashboard");
  // The tags arrive unchanged, so a backend has to show this text as plain text and not as markup.
  EXPECT_EQ(confirm.text, "Retry <b>this</b>?");
  EXPECT_TRUE(confirm.confirm);
  EXPECT_FALSE(engine->dialogs[1].second.confirm);
}

TEST_F(EngineTest, DownloadsGoToTheBackendsFolderWithoutReplacingAFile) {
  const auto engine = make();
  // SetUp does not create the dl folder, so reserving a file has to work when it is absent.
  const auto first = engine->download_destination("velumo-diagnostics-2026-01-31.zip");
  EXPECT_EQ(first, (work_ / "dl" / "velumo-diagnostics-2026-01-31.zip").string());
  // Nothing was saved between the two calls: the first one already claimed the name, which is why
  // the second gets " (1)" before the extension.
  EXPECT_EQ(engine->download_destination("velumo-diagnostics-2026-01-31.zip"),
            (work_ / "dl" / "velumo-diagnostics-2026-01-31 (1).zip").string());
  // The directory part of a suggested name is dropped, so the file stays inside the folder.
  EXPECT_EQ(engine->download_destination("../escape.zip"), (work_ / "dl" / "escape.zip").string());

  // No place for it: cancelled, and the reason goes to standard error.
  fs::remove_all(work_ / "dl");
  // A plain file in the folder's place fails for any user, whereas removed permissions would not
  // stop root.
  std::ofstream(work_ / "dl") << "a file where the folder should be";
  testing::internal::CaptureStderr();
  EXPECT_EQ(engine->download_destination("report.zip"), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "velumo-dashboard: Cannot save the download report.zip in " + (work_ / "dl").string() +
                ": Not a directory\n");
}

TEST_F(EngineTest, NotificationsGoToTheDesktopAndAClickShowsTheirPage) {
  const auto engine = make();
  int message = 0;
  // The page sends just a kind and a title; the id "sign-in" and the page "/auth" checked below
  // are derived from the kind.
  const std::string call =
      R"({"command":"show_notification","args":{"kind":"signInRequired","title":"<b>Sign-in</b> required"}})";
  engine->bridge_message("main", call, "velumo://localhost/index.html#/logs",
                         BridgeExchange{&message});
  ASSERT_EQ(engine->notifications.size(), 1u);
  const DesktopNotification& shown = engine->notifications[0];
  EXPECT_EQ(shown.window, "main");
  EXPECT_EQ(shown.id, "sign-in");
  EXPECT_EQ(shown.page, "/auth");
  EXPECT_EQ(shown.title, "<b>Sign-in</b> required");  // as given: the backend keeps it plain
  EXPECT_EQ(engine->replies.back(), std::make_pair(static_cast<void*>(&message),
                                                   std::string(R"({"ok":true,"value":true})")));

  // Another origin never reaches the desktop.
  engine->bridge_message("main", call, "http://127.0.0.1:19480/foreign", BridgeExchange{});
  // Still the one from the first call.
  EXPECT_EQ(engine->notifications.size(), 1u);
  // A desktop without a notification service: the page is told, once per call.
  engine->notification_service = false;
  // The hook is still called, but its false result becomes a rejection for the page.
  engine->bridge_message("main", call, "velumo://localhost/index.html", BridgeExchange{});
  EXPECT_EQ(engine->replies.back().second,
            R"({"ok":false,"value":"Desktop notifications are not available"})");

  // A click brings its window up and opens its page there.
  engine->calls.clear();
  // The script changes the fragment alone, so the page's router moves without loading the document
  // again.
  EXPECT_EQ(engine->notification_activated("main", "/auth"), "window.location.hash = '#/auth';");
  EXPECT_EQ(engine->calls, std::vector<std::string>{"present_window main"});
  // An empty page raises the window and leaves its page as it is, with no refusal.
  EXPECT_EQ(engine->notification_activated("main", ""), "");
  EXPECT_EQ(engine->calls.back(), "present_window main");

  // What comes back from the notification service is checked before anything happens.
  engine->calls.clear();
  testing::internal::CaptureStderr();
  // The quote in this text would end the string inside the generated script; it matches no known
  // page, so no script is made. The next call pairs a valid page with an unknown window.
  EXPECT_EQ(engine->notification_activated("main", "/auth'; fetch('x"), "");
  EXPECT_EQ(engine->notification_activated("other", "/auth"), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "velumo-dashboard: refused a notification click for an unknown window or page\n"
            "velumo-dashboard: refused a notification click for an unknown window or page\n");
  // Neither refused click brought a window forward.
  EXPECT_TRUE(engine->calls.empty());
}

TEST_F(EngineTest, APageWhoseProcessWentAwayIsLoadedAgainWithoutATightLoop) {
  const auto engine = make();
  testing::internal::CaptureStderr();
  // Elements of a braced list are evaluated from left to right, which matters here because each
  // call adds to the history of its window.
  const std::vector<std::chrono::milliseconds> delays = {
      engine->page_process_ended("main", PageProcessEnd::kCrashed),
      engine->page_process_ended("main", PageProcessEnd::kMemoryLimit),
      engine->page_process_ended("main", PageProcessEnd::kEnded),
      engine->page_process_ended("other", PageProcessEnd::kCrashed),  // counted apart
  };
  // The first two ends of "main" reload at once, and the third, moments later, has to wait for
  // kBackOff. "other" starts from zero despite those three.
  EXPECT_EQ(delays, (std::vector<std::chrono::milliseconds>{
                        std::chrono::milliseconds{0}, std::chrono::milliseconds{0},
                        PageRecovery::kBackOff, std::chrono::milliseconds{0}}));
  // The waiting time appears only on the third line, where the delay is not zero.
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "velumo-dashboard: the web process of window main crashed; loading its page again\n"
      "velumo-dashboard: the web process of window main went over its memory limit; loading its "
      "page again\n"
      "velumo-dashboard: the web process of window main was ended; loading its page again in 30 s\n"
      "velumo-dashboard: the web process of window other crashed; loading its page again\n");
}

}  // namespace
}  // namespace velumo::platform
