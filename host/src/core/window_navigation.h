#pragma once

#include <string>
#include <string_view>

namespace velumo {

// What a window does with a navigation (a link, a form, a script setting the address) or with a
// request for a new browsing context (a target="_blank" link, window.open).
struct NavigationDecision {
  bool load = false;             // the window loads the address itself (or saves a download)
  bool open_in_browser = false;  // the address goes to the default web browser
  std::string refusal;           // a line for standard error when the address goes nowhere
};

// Keeps a window on the application's own origin (see judge_navigation): an address of that
// origin loads, unless it asks for a new window, which is never opened; an http or https address
// elsewhere goes to the browser; anything else is refused.
NavigationDecision decide_navigation(std::string_view page_origin, std::string_view url,
                                     bool new_window);

// One printable line of an address, cut short: a data: address can be megabytes long.
std::string loggable_url(std::string_view url);

}  // namespace velumo
