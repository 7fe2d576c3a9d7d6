#pragma once

#include <string>
#include <string_view>

namespace velumo {

// The origin of an absolute URL as "scheme://host[:port]", scheme and host in lower case and the
// scheme's default port left out; empty when the URL has none (file:, data:, about:, a
// malformed address). A blob: URL has the origin of the address inside it.
std::string origin_of(std::string_view url);

// What happens to a navigation of an application window:
//  - kStay: the application's own origin (or an empty frame, which inherits it): the page loads;
//  - kBrowser: an http or https address elsewhere goes to the default web browser;
//  - kRefuse: anything else (file:, data:, javascript:, other schemes or hosts) goes nowhere.
enum class Navigation { kStay, kBrowser, kRefuse };

Navigation judge_navigation(std::string_view page_origin, std::string_view url);

}  // namespace velumo
