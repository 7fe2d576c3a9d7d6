/*
 * Checks the order, grouping and labels of the default menu bar through a text outline, then two
 * of its commands.
 */
#include "core/app_menu.h"

#include <gtest/gtest.h>

namespace velumo {
namespace {

TEST(AppMenu, DefaultMenuBarInTheShellsOrder) {
  Identity identity;
  identity.product_name = "Velumo Dashboard";
  const auto bar = default_menu_bar(identity);
  // One line per menu: "(Alt)" marks a mnemonic and each "|" opens a section, so a moved item or a
  // lost separator changes the text. Help, without sections, ends at its colon.
  std::vector<std::string> outline;
  for (const auto& menu : bar.menus) {
    std::string line = menu.title + (menu.mnemonic ? " (Alt):" : ":");
    for (const auto& section : menu.sections) {
      line += " |";
      for (const auto& item : section) line += " " + item.label;
    }
    outline.push_back(line);
  }
  EXPECT_EQ(outline, (std::vector<std::string>{
                         "Velumo Dashboard: | About Velumo Dashboard | Services | Hide Velumo "
                         "Dashboard Hide Others | Quit Velumo Dashboard",
                         "File (Alt): | Close Window",
                         "Edit (Alt): | Undo Redo | Cut Copy Paste Select All",
                         "View (Alt): | Full Screen",
                         "Window (Alt): | Minimize Maximize | Close Window",
                         "Help (Alt):",
                     }));
  // The outline shows labels only, so commands are checked by position: fourth section of the
  // first menu, second section of Window.
  EXPECT_EQ(bar.menus[0].sections[3][0].command, MenuCommand::kQuit);
  EXPECT_EQ(bar.menus[4].sections[1][0].command, MenuCommand::kCloseWindow);
}

}  // namespace
}  // namespace velumo
