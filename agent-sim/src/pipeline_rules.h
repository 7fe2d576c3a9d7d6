#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog.h"
#include "json_util.h"

namespace velumo::sim {

// Log targets: the part of the agent that writes a line.
inline constexpr const char* kWatcher = "velumo::watcher";
inline constexpr const char* kScp = "velumo::scp";
inline constexpr const char* kUpload = "velumo::upload";
inline constexpr const char* kPipeline = "velumo::pipeline";
inline constexpr const char* kDelivery = "velumo::delivery";
inline constexpr const char* kAuth = "velumo::auth";
inline constexpr const char* kSync = "velumo::sync";
inline constexpr const char* kSpool = "velumo::spool";
inline constexpr const char* kConfig = "velumo::config";
inline constexpr const char* kService = "velumo::service";

struct Destination {
  std::string delivery_type;  // "folder" or "dicom_scu"
  std::string destination;    // folder path, or AE@host:port
};

// Where results go under a configuration: the folder unless the mode is "tps_only", each
// enabled SCU destination unless it is "folder_only".
std::vector<Destination> destinations_of(const Json& config);

// Where series come from under a configuration: "watch:<folder>" for each enabled watch folder
// and "scp:<AE title>" for each peer of an enabled SCP.
std::vector<std::string> sources_of(const Json& config);

// "74.3 MB" for log lines.
std::string megabytes(std::int64_t bytes);

// The sign-in the simulated identity provider grants.
struct Account {
  std::string email;
  std::string hospital_id;
};
const Account& simulated_account();

// A discovered RTSTRUCT for a study this workstation never sent.
Json make_discovered_item(Rng& rng, std::int64_t id, std::int64_t updated_us);

}  // namespace velumo::sim
