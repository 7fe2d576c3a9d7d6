/*
 * Supplies one filled-in BuildSettings for tests, built by value on each call so that a test can
 * change its copy freely; a test that needs a readable token has to give the command handler a
 * path of its own.
 */
#pragma once

// Test support: usable build settings with example values.
#include "core/build_settings.h"

namespace velumo {

inline BuildSettings test_settings() {
  return {
      .version = "0.1.0",
      .token_path = "/nonexistent/ipc.token",
      .bundle_id_domain = "com.example",
      .publisher = "Example Maker",
      .publisher_address = "https://example.com",
      .maker_domain_primary = "example.com",
      .maker_domain_secondary = "example.net",
      .bridge_origin = "http://ipc.localhost",
      .update_host = "packages.example.com",
      .update_pubkey =
          "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDIyQkE0MkQ5QjZGODMyNUQKUldSZE12aT"
          "IyVUs2SXRMa0NkbVRlQnFiY3JJYklBTUNxbi9MdDNQVFNIdGZIZnpyZ2k3RmFQNXc=",
      .dev_server_url = "",
  };
}

}  // namespace velumo
