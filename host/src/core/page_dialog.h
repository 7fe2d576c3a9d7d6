#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velumo {

enum class PageDialogKind { kAlert, kConfirm, kPrompt, kBeforeUnload };

// A modal box the host draws over a window for the page. The page waits until it is answered.
struct DialogSpec {
  std::string window;  // the label of the window it belongs to
  std::string title;   // that window's title
  std::string text;    // the page's text, shown as plain text: never read as markup
  // confirm(): OK and Cancel, and the page gets true only for OK; alert(): OK alone. Either way
  // OK is the default button, and a box that goes without an answer (its window closed) answers
  // Cancel.
  bool confirm = false;
};

// The host draws the page's alert() and confirm(); nullopt for the other kinds, which keep the
// web view's own handling.
std::optional<DialogSpec> plan_page_dialog(PageDialogKind kind, std::string_view text,
                                           std::string_view window, std::string_view title);

}  // namespace velumo
