/*
 * Turns a page's alert() or confirm() into a box description that owns copies of its texts, so the
 * caller's views may go afterwards.
 */
#include "core/page_dialog.h"

namespace velumo {

std::optional<DialogSpec> plan_page_dialog(PageDialogKind kind, std::string_view text,
                                           std::string_view window, std::string_view title) {
  if (kind != PageDialogKind::kAlert && kind != PageDialogKind::kConfirm) return std::nullopt;
  return DialogSpec{std::string(window), std::string(title), std::string(text),
                    kind == PageDialogKind::kConfirm};
}

}  // namespace velumo
