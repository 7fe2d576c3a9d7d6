#pragma once

#include <string_view>

namespace velumo {

// Whether a page-supplied URL may be handed to the default web browser: only absolute http and
// https URLs with a host. Anything else (file:, a custom scheme, javascript:) could make the
// system open a local file or start another program.
bool is_browser_url(std::string_view url);

}  // namespace velumo
