/*
 * Builds the read-only context the application starts from and can run that work on a thread of
 * its own. Settings are checked before assembly, and the update section is parsed once after it,
 * so unusable values stop start-up early. The threaded path passes a job on the caller's stack to
 * the new thread, which fills in either a context or a failure text; the caller joins before it
 * reads them.
 */
#include "core/app_context.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "core/bridge_script.h"
#include "core/updater.h"

namespace velumo {

namespace {

// The domain is later joined to the package name with a dot, so com.example gives
// com.example.velumo-dashboard. Leading, trailing and doubled dots are refused because they would
// leave an empty label. The empty check comes first since front() and back() need at least one
// character.
void check_reverse_domain(const std::string& domain) {
  bool ok = !domain.empty() && domain.front() != '.' && domain.back() != '.' &&
            domain.find("..") == std::string::npos;
  for (char c : domain) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '-';
    ok = ok && allowed;
  }
  if (!ok)
    throw std::invalid_argument("bundle identifier domain is not a reverse domain: '" + domain +
                                "'");
}

// Counts the dots that follow a digit and the digits since the last one. "0.1.0" ends with two
// parts and one digit and passes; "1.2" has one part, and "1.2." has no digits after its last dot,
// so both throw.
void check_semantic_version(const std::string& version) {
  int parts = 0;
  std::size_t digits = 0;
  for (char c : version) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && digits > 0) {
      ++parts;
      digits = 0;
    } else {
      digits = 0;
      parts = -10;
    }
  }
  if (parts != 2 || digits == 0)
    throw std::invalid_argument("version is not major.minor.patch: '" + version + "'");
}

WindowConfig main_window() {
  WindowConfig window;
  window.label = std::string(kMainWindow);
  window.url = "index.html";
  window.title = std::string(kProductName);
  window.width = 1024.0;
  window.height = 768.0;
  return window;
}

}  // namespace

// The context stores the address of the table, not a copy, so the table must outlive the context
// and everything built from it.
AppContext build_app_context(const BuildSettings& settings, const AssetTable& assets) {
  check_reverse_domain(settings.bundle_id_domain);
  check_semantic_version(settings.version);

  AppContext context{
      .config =
          {
              .identity =
                  {
                      .product_name = std::string(kProductName),
                      .version = settings.version,
                      .bundle_identifier =
                          settings.bundle_id_domain + "." + std::string(kPackageName),
                      .package_name = std::string(kPackageName),
                      .description = "",
                      .publisher = settings.publisher,
                      .publisher_address = settings.publisher_address,
                      .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                "icons/icon.icns", "icons/icon.ico"},
                  },
              .build =
                  {
                      .frontend_dist = "../dist",
                      .dev_url = "http://127.0.0.1:1420",
                      .use_dev_server = !settings.dev_server_url.empty(),
                  },
              .windows = {main_window()},
              .csp = build_content_policy({
                  .bridge_origin = settings.bridge_origin,
                  .maker_domain_primary = settings.maker_domain_primary,
                  .maker_domain_secondary = settings.maker_domain_secondary,
              }),
              .plugins = {{std::string(kUpdaterPlugin), make_updater_config(settings)}},
          },
      .assets = &assets,
      .permissions = make_permission_catalogue(),
      .grants = {},
      .script_apis = {core_bridge_api(), updater_script_api()},
      .package =
          {
              .name = std::string(kProductName),
              .version = settings.version,
              .authors = settings.publisher + " <" + settings.publisher_address + ">",
              .description = "",
              .package_name = std::string(kPackageName),
          },
  };
  // The default address above stays in place for product builds, where use_dev_server is false and
  // AppCore does not read it.
  if (context.config.build.use_dev_server) context.config.build.dev_url = settings.dev_server_url;
  // Refuse a build whose update settings the facility could not use.
  parse_updater_config(context.config.plugins.at(std::string(kUpdaterPlugin)));
  return context;
}

namespace {

// Shared by the two threads without a lock: the new thread writes it, and the caller reads it only
// after the join. An empty context means the build failed.
struct ThreadJob {
  const std::function<AppContext()>* build;
  std::optional<AppContext> context;
  std::string failure;
};

// Exceptions are caught here because one that left a thread's entry function would terminate the
// process before the caller could report it.
void* context_thread_main(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
#if defined(__APPLE__)
  // macOS names only the calling thread, so its call takes no thread argument. Linux allows 15
  // characters plus the terminator, and the 14 of this name fit.
  pthread_setname_np(kContextThreadName);
#else
  pthread_setname_np(pthread_self(), kContextThreadName);
#endif
  try {
    job->context.emplace((*job->build)());
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown exception";
  }
  return nullptr;
}

// Line breaks become spaces, so a message of several lines is still reported as one.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

AppContext build_context_on_dedicated_thread(const std::function<AppContext()>& build) {
  ThreadJob job{&build, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The pthread calls return their error number instead of setting errno, so err is carried along
  // and the thread is created only if the stack size was accepted.
  int err = pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread{};
  if (err == 0) err = pthread_create(&thread, &attr, context_thread_main, &job);
  // The attributes are needed only for creation; destroying them does not affect the running
  // thread.
  pthread_attr_destroy(&attr);
  if (err != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s (os error %d)\n",
                 std::system_category().message(err).c_str(), err);
    std::abort();
  }
  // The job lives in this stack frame, so the function must not return or read the result before
  // the thread has ended.
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "creation of the generated application context panicked: %s\n",
                 one_line(job.failure).c_str());
    std::fflush(stderr);
    std::exit(101);
  }
  // The explicit move is needed because the context sits inside the optional; without it the
  // return would copy the whole context.
  return std::move(*job.context);
}

}  // namespace velumo
