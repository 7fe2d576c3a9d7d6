/*
 * Turns a page's request into a desktop notification, and a page route into the script that opens
 * it. The page chooses only a kind and a title; the identifier and the page to open come from a
 * fixed table. answer_notification_request reads the request, hands it to the sink and reports the
 * outcome, while without_markup and show_page_script prepare text for whoever displays the
 * notification or handles a click.
 */
#include "core/desktop_notification.h"

#include <algorithm>
#include <array>

namespace velumo {

namespace {

struct KindPlan {
  std::string_view kind;
  // Shared by both connection kinds, so lost and restored contact carry the same identifier.
  std::string_view id;
  std::string_view page;
};

// The connection news matches every page: the header shows the connection wherever the
// operator is, so a click only brings the window up.
constexpr std::array<KindPlan, 4> kKinds{{
    {"seriesFailed", "series-failed", "/"},
    {"signInRequired", "sign-in", "/auth"},
    {"agentUnreachable", "connection", ""},
    {"agentReachable", "connection", ""},
}};

// A non-empty page in kKinds must also be listed here, or show_page_script has no script for it.
constexpr std::array<std::string_view, 7> kPageRoutes{
    "/", "/discovered", "/configuration", "/auth", "/logs", "/diagnostics", "/settings"};

InvokeReply refuse(const std::string& text) {
  return InvokeReply::reject(std::string(kNotifyCommand) + ": " + text);
}

// Characters of valid UTF-8 (the bridge hands over parsed JSON, which is).
std::size_t characters(std::string_view text) {
  // Counts the bytes that do not continue a character: "é" is C3 A9, where C3 counts and A9
  // (binary 10xxxxxx) does not, giving 1.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, encoded as C2 80 to C2 9F).
bool has_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned matters: where char is signed, a byte such as C3 would be negative and pass for a
    // control below 0x20.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size()) {
      // U+0085 is C2 85 and is caught; U+00A0, a no-break space, is C2 A0 and passes.
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// The title's rules; an error text when it breaks one.
std::optional<std::string> check_title(const nlohmann::json& value) {
  // Must come first, because get_ref throws when the value is not a string.
  if (!value.is_string()) return "title must be a text";
  const auto& text = value.get_ref<const std::string&>();
  if (text.empty()) return "title must not be empty";
  if (characters(text) > kNotificationTitleMax) {
    return "title is longer than " + std::to_string(kNotificationTitleMax) + " characters";
  }
  if (has_control(text)) return "title must not hold control characters";
  return std::nullopt;
}

}  // namespace

std::variant<DesktopNotification, InvokeReply> read_notification_request(
    std::string_view window, const nlohmann::json& args) {
  if (!args.is_object()) return refuse("the arguments must be an object");
  // Unknown members are refused before kind and title are looked at, so a misspelt "titel" is
  // named in the answer instead of being reported as a missing title.
  for (const auto& [member, value] : args.items()) {
    if (member != "kind" && member != "title") {
      return refuse("unknown member " + member);
    }
  }
  const auto kind_value = args.find("kind");
  if (kind_value == args.end() || !kind_value->is_string()) return refuse("kind must be a text");
  const auto kind = kind_value->get<std::string>();
  const auto plan = std::find_if(kKinds.begin(), kKinds.end(),
                                 [&](const KindPlan& p) { return p.kind == kind; });
  if (plan == kKinds.end()) return refuse("unknown kind");

  const auto title = args.find("title");
  if (title == args.end()) return refuse("title is missing");
  if (auto error = check_title(*title)) return refuse(*error);
  return DesktopNotification{std::string(window), std::string(plan->id), title->get<std::string>(),
                             std::string(plan->page)};
}

InvokeReply answer_notification_request(std::string_view window, const nlohmann::json& args,
                                        const NotificationSink& sink) {
  auto request = read_notification_request(window, args);
  if (auto* refusal = std::get_if<InvokeReply>(&request)) return std::move(*refusal);
  // A missing sink and one that returns false give the page the same answer.
  if (!sink || !sink(std::get<DesktopNotification>(request))) {
    return InvokeReply::reject(std::string(kNotificationsUnavailable));
  }
  return InvokeReply::resolve(true);
}

std::string without_markup(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (const char c : text) {
    // Drops the characters instead of escaping them, so "R&D <x>" becomes "RD x".
    if (c != '<' && c != '>' && c != '&') plain += c;
  }
  return plain;
}

std::optional<std::string> show_page_script(std::string_view page) {
  // An empty string means there is no page to open; nullopt means the route is not known. Callers
  // must keep the two apart.
  if (page.empty()) return std::string();
  const auto route = std::find(kPageRoutes.begin(), kPageRoutes.end(), page);
  if (route == kPageRoutes.end()) return std::nullopt;
  // Only the fixed route texts above reach the script.
  return "window.location.hash = '#" + std::string(*route) + "';";
}

}  // namespace velumo
