// Velumo Dashboard: the host process. It takes no arguments and reads no environment variable of
// its own; everything it varies by is fixed when it is built.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "core/app_builder.h"
#include "core/app_context.h"
#include "core/asset_table.h"
#include "core/build_settings.h"
#include "core/token_command.h"
#include "core/updater.h"
#include "platform/engine.h"

int main() {
  using namespace velumo;
  const BuildSettings& settings = build_settings();

  // 1. The shell's defaults, with its default menu (the program has none of its own).
  AppBuilder builder;
  // 2. The update facility, configured from the context when the application is built.
  builder.plugin(make_updater_plugin());
  // 3. The one command handler: get_ipc_token.
  builder.invoke_handler(make_token_command_handler(settings.token_path));
  // 4. The context, on its own thread with an 8 MiB stack (exits 101 if building it fails).
  AppContext context = build_context_on_dedicated_thread(
      [&settings] { return build_app_context(settings, embedded_assets()); });

  // 5. The application and its window `main`, on this (the main) thread.
  std::shared_ptr<platform::Engine> app;
  try {
    app = platform::build_application(
        std::make_shared<const AppCore>(std::move(builder), std::move(context)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running the application: %s\n", e.what());
    std::abort();
  }
  // 6. The event loop; it returns when the last window has closed or the operator quit.
  return app->run();
}
