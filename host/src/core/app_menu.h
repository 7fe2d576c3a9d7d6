#pragma once

#include <string>
#include <vector>

#include "core/app_context.h"

namespace velumo {

// What a menu item does. Each is a standard action of the platform (its own shortcut
// included); a backend leaves out an item whose action its platform does not have.
enum class MenuCommand {
  kAbout,
  kServices,
  kHide,
  kHideOthers,
  kQuit,
  kCloseWindow,
  kUndo,
  kRedo,
  kCut,
  kCopy,
  kPaste,
  kSelectAll,
  kFullScreen,
  kMinimize,
  kMaximize,
};

struct MenuItem {
  std::string label;
  MenuCommand command;
};

struct Menu {
  std::string title;
  bool mnemonic = true;  // the title's first letter opens it with Alt, where the platform does that
  std::vector<std::vector<MenuItem>>
      sections;  // separated from each other; empty ones are left out
};

// The About box's texts.
struct AboutBox {
  std::string product_name;
  std::string version;
  std::string title;
};

struct MenuBar {
  std::vector<Menu> menus;
  AboutBox about;
};

// The shell's default menu bar (the program has no menu of its own): the application menu
// (About; Services; Hide, Hide Others; Quit), File (Close Window), Edit (Undo, Redo; Cut, Copy,
// Paste, Select All), View (Full Screen), Window (Minimize, Maximize; Close Window) and Help.
MenuBar default_menu_bar(const Identity& identity);

}  // namespace velumo
