/*
 * Builds the default menu bar as plain data from the product name and version; nothing is drawn or
 * run here.
 */
#include "core/app_menu.h"

namespace velumo {

MenuBar default_menu_bar(const Identity& identity) {
  const std::string& name = identity.product_name;
  using enum MenuCommand;
  // Braces nest as menu, section, item. Only the application menu, titled with the product name,
  // turns its mnemonic off. Help has no sections but still keeps its place in the bar.
  return {
      .menus =
          {
              {name,
               false,
               {{{"About " + name, kAbout}},
                {{"Services", kServices}},
                {{"Hide " + name, kHide}, {"Hide Others", kHideOthers}},
                {{"Quit " + name, kQuit}}}},
              {"File", true, {{{"Close Window", kCloseWindow}}}},
              {"Edit",
               true,
               {{{"Undo", kUndo}, {"Redo", kRedo}},
                {{"Cut", kCut}, {"Copy", kCopy}, {"Paste", kPaste}, {"Select All", kSelectAll}}}},
              {"View", true, {{{"Full Screen", kFullScreen}}}},
              {"Window",
               true,
               {{{"Minimize", kMinimize}, {"Maximize", kMaximize}},
                {{"Close Window", kCloseWindow}}}},
              {"Help", true, {}},
          },
      .about = {name, identity.version, "About " + name},
  };
}

}  // namespace velumo
