#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/command.h"

namespace velumo {

// The page's one command besides the token: a desktop notification about news the operator may
// have missed (the page decides when; the host only shows it).
inline constexpr std::string_view kNotifyCommand = "show_notification";

// The longest title the command takes, in characters. A notification's title is one line; a
// longer one comes from a faulty page, not from the operator's news.
inline constexpr std::size_t kNotificationTitleMax = 120;

// One notification as the platform shows it.
struct DesktopNotification {
  std::string window;  // the label of the window whose page asked for it
  // One per kind of news: a newer notification of the same id replaces the one still shown
  // ("reachable again" replaces "unreachable").
  std::string id;
  std::string title;  // plain text, one line
  // The route a click opens in `window` ("/auth"), or "" when a click only brings the window to
  // the front.
  std::string page;
};

// Reads the arguments of show_notification from `window`'s page: an object with exactly
//  - `kind`: "seriesFailed", "signInRequired", "agentUnreachable" or "agentReachable", which
//    fixes the id and the page a click opens;
//  - `title`: text of 1 to kNotificationTitleMax characters without control characters.
// Anything else is refused with a text that names the member and the rule.
std::variant<DesktopNotification, InvokeReply> read_notification_request(
    std::string_view window, const nlohmann::json& args);

// Shows a notification on the desktop; false when the desktop has no notification service.
using NotificationSink = std::function<bool(const DesktopNotification&)>;

// The whole show_notification command: the arguments read as above and, when they are sound,
// the notification handed to `sink`. Resolves with true once it is handed over; rejects with
// kNotificationsUnavailable when there is no sink or the sink has no service.
InvokeReply answer_notification_request(std::string_view window, const nlohmann::json& args,
                                        const NotificationSink& sink);
inline constexpr std::string_view kNotificationsUnavailable =
    "Desktop notifications are not available";

// `text` with the characters that notification markup gives a meaning removed: "<", ">" and "&".
// The freedesktop service may read a body, and some read a title, as markup; the page's texts
// hold none of them, so only a faulty page loses anything.
std::string without_markup(std::string_view text);

// What a click on a notification runs in its window's page: a script that opens `page` through
// the page's own router (so a page with unsaved edits still asks first); "" for no page. nullopt
// when `page` is not one of the page's routes (as its fragment router knows them): the text comes back from the desktop's
// notification service and is never put into a script unchecked.
std::optional<std::string> show_page_script(std::string_view page);

}  // namespace velumo
