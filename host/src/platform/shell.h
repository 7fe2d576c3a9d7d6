#pragma once

#include <memory>

#include "core/app_builder.h"

// The seam between the platform-neutral host and one window shell backend. Each backend lives in
// its own folder (gtk/ here; a Cocoa one would sit beside it) and implements exactly this.
namespace velumo::platform {

class Application {
 public:
  virtual ~Application() = default;
  Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs the event loop on the calling (main) thread until the last window closes or the
  // operator quits; returns the process exit status.
  virtual int run() = 0;
};

// Builds the application on the main thread: the shell's runtime, the default menu when asked
// for, the asset scheme, the script bridge and the windows of the context's window list.
// Throws std::runtime_error when a window, web view or plugin cannot be created.
std::unique_ptr<Application> build_application(std::shared_ptr<const AppCore> core);

}  // namespace velumo::platform
