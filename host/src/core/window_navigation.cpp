/*
 * Turns the verdict of judge_navigation into one of three outcomes, load, browser or a refusal
 * line, and makes addresses fit to print on that line.
 */
#include "core/window_navigation.h"

#include "core/app_context.h"
#include "core/page_origin.h"

namespace velumo {

namespace {

constexpr std::size_t kLoggedUrlLength = 200;

std::string refusal_line(std::string_view what, std::string_view url) {
  return std::string(kPackageName) + ": refused to open " + std::string(what) + loggable_url(url);
}

}  // namespace

NavigationDecision decide_navigation(std::string_view page_origin, std::string_view url,
                                     bool new_window) {
  NavigationDecision decision;
  switch (judge_navigation(page_origin, url)) {
    case Navigation::kStay:
      // A second window of the application's own pages is never opened.
      if (new_window) {
        decision.refusal = refusal_line("a new window for ", url);
      } else {
        decision.load = true;
      }
      break;
    case Navigation::kBrowser:
      decision.open_in_browser = true;
      break;
    case Navigation::kRefuse:
      decision.refusal = refusal_line("", url);
      break;
  }
  return decision;
}

std::string loggable_url(std::string_view url) {
  std::string line;
  // substr stops at the end of a shorter address, so no length check is needed first.
  for (char c : url.substr(0, kLoggedUrlLength)) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fall below 0x20, so it
    // is compared as unsigned.
    const auto u = static_cast<unsigned char>(c);
    line += (u < 0x20 || u == 0x7F) ? '?' : c;
  }
  if (url.size() > kLoggedUrlLength) line += "...";
  return line;
}

}  // namespace velumo
