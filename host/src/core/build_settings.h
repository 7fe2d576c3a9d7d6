#pragma once

#include <string>

namespace velumo {

// Values fixed when a host executable is built (CMake cache variables, one place each).
struct BuildSettings {
  std::string version;               // the project's semantic version
  std::string token_path;            // the agent's token file
  std::string bundle_id_domain;      // reverse-domain part of the bundle identifier
  std::string publisher;             // the maker's name
  std::string publisher_address;     // the maker's publisher address
  std::string maker_domain_primary;  // content policy: https://*.<domain>
  std::string maker_domain_secondary;
  std::string bridge_origin;   // content policy: the script bridge's loopback origin
  std::string update_host;     // package server of the dormant update channel
  std::string update_pubkey;   // its signing public key (Base64)
  std::string dev_server_url;  // empty unless this is a development build
};

// Defined by the settings source that CMake generates for each host executable.
const BuildSettings& build_settings();

}  // namespace velumo
