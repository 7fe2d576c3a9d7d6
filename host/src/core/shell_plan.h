#pragma once

#include <string>

#include "core/app_context.h"

namespace velumo {

// What a backend sets up once, before the first window.
struct ShellPlan {
  std::string application_name;  // the product name
  // The bundle identifier: names the windows' icon in the icon theme and the folders of the web
  // views' storage, which persists between runs (the page keeps its theme choice there).
  std::string application_id;
  // The asset scheme serves the embedded files; development builds load the dev server instead.
  bool serve_assets = true;
};

// One window as the backend opens it.
struct WindowPlan {
  WindowConfig window;
  std::string start_url;         // the first page it loads
  std::string bridge_script;     // installed in the top frame before any page script
  std::string bridge_channel;    // the script message channel the bridge posts to
  bool developer_tools = false;  // the web inspector: development builds only
  // Dropping files or links on the view does nothing: a web view would load them, and the page
  // has no use for either.
  bool accepts_drops = false;
};

}  // namespace velumo
