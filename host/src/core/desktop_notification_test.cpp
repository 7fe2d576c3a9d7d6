/*
 * Drives the notification code from JSON arguments to the sink without a real desktop. Argument
 * reading is tested on its own first, with the exact refusal texts, then as part of the whole
 * command, where lambda sinks record what they are handed. One test goes through admit_command to
 * fix who answers the command's name. The last two cover the text helpers: markup removal and the
 * script built from a clicked page.
 */
#include "core/desktop_notification.h"

#include <gtest/gtest.h>

#include "core/command_admission.h"

namespace velumo {
namespace {

using nlohmann::json;

// Repeats a whole multi-byte character, which std::string(n, c) cannot do because it repeats a
// single byte.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The two agent kinds must give one id: replacement goes by id, so with two different ids an
// outdated connection notice could stay on screen.
TEST(DesktopNotification, EachKindFixesItsIdAndTheClickedPage) {
  struct Case {
    const char* kind;
    const char* id;
    const char* page;
  };
  const Case cases[] = {
      {"seriesFailed", "series-failed", "/"},
      {"signInRequired", "sign-in", "/auth"},
      {"agentUnreachable", "connection", ""},
      {"agentReachable", "connection", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto read =
        read_notification_request("main", json{{"kind", c.kind}, {"title", "3 series failed"}});
    ASSERT_TRUE(std::holds_alternative<DesktopNotification>(read));
    const auto& n = std::get<DesktopNotification>(read);
    EXPECT_EQ(n.window, "main");
    EXPECT_EQ(n.id, c.id);
    EXPECT_EQ(n.page, c.page);
    EXPECT_EQ(n.title, "3 series failed");
  }
}

TEST(DesktopNotification, RefusesArgumentsOutsideTheRules) {
  // A sound kind, so that the title and extra-member cases can fail only on what they name.
  const json ok_kind = "seriesFailed";
  struct Case {
    const char* what;
    json args;
    const char* refusal;  // after "show_notification: "
  };
  // U+0085 is the two bytes C2 85, so a check for single bytes below 0x20 would miss it. Its
  // literal is split before "b" because a hex escape takes in every hex digit that follows, and
  // \x85b would be one value too large for a char.
  const Case cases[] = {
      {"not an object", json::array({"seriesFailed"}), "the arguments must be an object"},
      {"no kind", json{{"title", "T"}}, "kind must be a text"},
      {"kind of another type", json{{"kind", 1}, {"title", "T"}}, "kind must be a text"},
      {"kind spelt otherwise", json{{"kind", "series_failed"}, {"title", "T"}}, "unknown kind"},
      {"kind outside the list", json{{"kind", "update_ready"}, {"title", "T"}}, "unknown kind"},
      {"a page of its own", json{{"kind", ok_kind}, {"title", "T"}, {"page", "/logs"}},
       "unknown member page"},
      {"no title", json{{"kind", ok_kind}}, "title is missing"},
      {"empty title", json{{"kind", ok_kind}, {"title", ""}}, "title must not be empty"},
      {"title not text", json{{"kind", ok_kind}, {"title", 3}}, "title must be a text"},
      {"title too long", json{{"kind", ok_kind}, {"title", std::string(121, 'x')}},
       "title is longer than 120 characters"},
      {"line feed in the title", json{{"kind", ok_kind}, {"title", "a\nb"}},
       "title must not hold control characters"},
      {"C1 control in the title", json{{"kind", ok_kind}, {"title", "a\xC2\x85" "b"}},
       "title must not hold control characters"},
      {"DEL in the title", json{{"kind", ok_kind}, {"title", "a\x7F"}},
       "title must not hold control characters"},
      {"escape sequence in the title", json{{"kind", ok_kind}, {"title", "\x1B[31mred"}},
       "title must not hold control characters"},
      {"a body", json{{"kind", ok_kind}, {"title", "T"}, {"body", "more"}}, "unknown member body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto read = read_notification_request("main", c.args);
    ASSERT_TRUE(std::holds_alternative<InvokeReply>(read));
    EXPECT_FALSE(std::get<InvokeReply>(read).ok);
    EXPECT_EQ(std::get<InvokeReply>(read).value, std::string("show_notification: ") + c.refusal);
  }
}

TEST(DesktopNotification, CountsCharactersNotBytes) {
  // "é" is two bytes: 120 of them are a title of 120 characters.
  const auto at_limit =
      read_notification_request("main", json{{"kind", "seriesFailed"}, {"title", repeat("é", 120)}});
  // This title takes 240 bytes, so a limit counted in bytes would refuse it; 121 characters in 242
  // bytes must still fail below.
  EXPECT_TRUE(std::holds_alternative<DesktopNotification>(at_limit));
  const auto over = read_notification_request(
      "main", json{{"kind", "seriesFailed"}, {"title", repeat("é", 121)}});
  ASSERT_TRUE(std::holds_alternative<InvokeReply>(over));
  EXPECT_EQ(std::get<InvokeReply>(over).value,
            "show_notification: title is longer than 120 characters");
}

TEST(DesktopNotification, TheAnswerSaysWhetherTheDesktopTookIt) {
  const json args{{"kind", "agentUnreachable"}, {"title", "Unreachable"}};
  std::vector<DesktopNotification> shown;
  const NotificationSink taking = [&](const DesktopNotification& n) {
    shown.push_back(n);
    return true;
  };
  // Records before it declines, which tells a sink that was asked and said no from one never
  // called.
  const NotificationSink without_service = [&](const DesktopNotification& n) {
    shown.push_back(n);
    return false;
  };

  const auto taken = answer_notification_request("main", args, taking);
  EXPECT_TRUE(taken.ok);
  EXPECT_EQ(taken.value, true);
  const auto refused = answer_notification_request("main", args, without_service);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "Desktop notifications are not available");
  // Calling an empty std::function throws std::bad_function_call, so the command has to test the
  // sink before using it.
  const auto no_sink = answer_notification_request("main", args, NotificationSink{});
  EXPECT_FALSE(no_sink.ok);
  EXPECT_EQ(no_sink.value, "Desktop notifications are not available");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].id, "connection");

  // Arguments that break the rules never reach the desktop.
  const auto bad = answer_notification_request("main", json{{"kind", "x"}}, taking);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(shown.size(), 2u);
}

TEST(DesktopNotification, IsAdmittedAheadOfTheApplicationsHandler) {
  // A handler that claims every name still never sees the host's own command.
  int handled = 0;
  const CommandHandler greedy = [&](std::string_view, const json&) -> std::optional<InvokeReply> {
    // An ok reply alone would not tell who answered, because this handler resolves too; the
    // counter does.
    ++handled;
    return InvokeReply::resolve("handler");
  };
  std::vector<DesktopNotification> shown;
  const NotificationSink sink = [&](const DesktopNotification& n) {
    shown.push_back(n);
    return true;
  };
  const json args{{"kind", "seriesFailed"}, {"title", "2 series failed"}};
  const auto reply = admit_command({}, {}, greedy, "main", "show_notification", args, sink);
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(handled, 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].window, "main");

  // Exact name only; other spellings go the ordinary way.
  const auto other = admit_command({}, {}, CommandHandler{}, "main", "Show_notification", args, sink);
  EXPECT_EQ(other.value, "Command Show_notification not found");
  EXPECT_EQ(shown.size(), 1u);
}

TEST(DesktopNotification, MarkupCharactersAreDropped) {
  EXPECT_EQ(without_markup("Séries com falha: 3"), "Séries com falha: 3");
  // Single characters are dropped, not whole tags: "<b>3</b>" keeps "b3/b", and "&amp;" loses only
  // its first character.
  EXPECT_EQ(without_markup("<b>3</b> series &amp; more"), "b3/b series amp; more");
  EXPECT_EQ(without_markup("<>&"), "");
}

TEST(DesktopNotification, AClickOpensOnlyThePagesOwnRoutes) {
  EXPECT_EQ(show_page_script("/auth"), "window.location.hash = '#/auth';");
  EXPECT_EQ(show_page_script("/"), "window.location.hash = '#/';");
  EXPECT_EQ(show_page_script("/settings"), "window.location.hash = '#/settings';");
  // An empty script is still a value: it means a click with nothing to open, while nullopt means
  // the page was refused.
  EXPECT_EQ(show_page_script(""), "");
  // The match is exact in case, spacing and length. The quote in the fourth text would end the
  // script's string and start a second statement. The last one needs its explicit length of 6 to
  // keep the NUL; built from the bare literal, it would stop there and equal the valid "/auth".
  const std::string_view outside_routes[] = {
      "/Auth", "#/auth", "/auth ", "/auth'; document.title = 'x", "/auth\n", "/unknown",
      "javascript:alert(1)", std::string_view("/auth\0", 6)};
  for (const auto outside : outside_routes) {
    SCOPED_TRACE(outside);
    EXPECT_EQ(show_page_script(outside), std::nullopt);
  }
}

}  // namespace
}  // namespace velumo
