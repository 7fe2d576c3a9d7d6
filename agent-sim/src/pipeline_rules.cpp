/*
 * Derives from a configuration the places results go to and the places series come from, and
 * supplies the made-up account and discovered items. Both configuration readers share small
 * helpers that accept loosely typed entries, and their results keep the order of the
 * configuration. Members read with at() must be present, since a missing one throws. Nothing is
 * stored between calls except the constant account and the label list.
 */
#include "pipeline_rules.h"

#include <cstdio>

#include "clock_util.h"

namespace velumo::sim {

namespace {

// Just an explicit false switches an entry off; a missing or non-boolean "enabled" counts as on.
bool enabled(const Json& entry) {
  const auto it = entry.find("enabled");
  return it == entry.end() || !it->is_boolean() || it->get<bool>();
}

// A string is returned without quotes, which dump() would add. Other values are dumped, so a port
// may be written as 104 or "104".
std::string text(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

std::vector<Destination> destinations_of(const Json& config) {
  std::vector<Destination> out;
  const Json& outputs = config.at("outputs");
  std::string mode = "both";
  if (const auto it = outputs.find("mode"); it != outputs.end() && it->is_string()) {
    mode = it->get<std::string>();
  }
  // Each test excludes a single mode, so a missing or unknown mode behaves like "both".
  if (mode != "tps_only") {
    if (const auto it = outputs.find("folder"); it != outputs.end() && it->is_object() &&
                                                 enabled(*it)) {
      const std::string path = text(it->at("path"));
      if (!blank(path)) out.push_back({"folder", path});
    }
  }
  if (mode != "folder_only") {
    for (const Json& scu : outputs.at("dicom_scu")) {
      if (!enabled(scu)) continue;
      // An entry with title "A", host "h" and no port becomes "A@h:104".
      const std::string port = scu.contains("port") ? text(scu.at("port")) : "104";
      out.push_back({"dicom_scu", text(scu.at("ae_title")) + "@" + text(scu.at("host")) + ":" + port});
    }
  }
  return out;
}

std::vector<std::string> sources_of(const Json& config) {
  std::vector<std::string> out;
  const Json& inputs = config.at("inputs");
  for (const Json& folder : inputs.at("watch_folders")) {
    if (enabled(folder) && !blank(text(folder.at("path")))) {
      out.push_back("watch:" + text(folder.at("path")));
    }
  }
  if (const auto scp = inputs.find("dicom_scp"); scp != inputs.end() && scp->is_object() &&
                                                  enabled(*scp)) {
    const Json& peers = scp->at("allowlist");
    // An enabled SCP with an empty allowlist still yields one source, so series can arrive through
    // it.
    if (peers.empty()) {
      out.push_back("scp:CT_SIM01");
    } else {
      for (const Json& peer : peers) out.push_back("scp:" + text(peer));
    }
  }
  return out;
}

std::string megabytes(std::int64_t bytes) {
  char buf[32];
  // Counts in units of 1024 * 1024 bytes, so 1,572,864 bytes give "1.5 MB". The largest 64-bit
  // value needs 18 characters, well within the buffer.
  std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return buf;
}

const Account& simulated_account() {
  static const Account account{"beatriz.camargo@hospitalsantaclara.example", "HSC-SP-0417"};
  return account;
}

Json make_discovered_item(Rng& rng, std::int64_t id, std::int64_t updated_us) {
  const Patient& patient = rng.pick(patients());
  static const std::vector<std::string> labels = {"AutoSeg_HN", "AutoSeg_Thorax",
                                                  "AutoSeg_Pelvis", "AutoSeg_Brain",
                                                  "AutoSeg_Breast"};
  const std::string uid = make_uid(rng);
  Json item;
  item["id"] = id;
  item["series_uid"] = uid;
  item["sop_uid"] = uid + ".1";
  item["modality"] = "RTSTRUCT";
  item["patient_id"] = patient.id;
  item["patient_name"] = patient.name;
  item["accession_number"] = make_accession(rng);
  // The study lies 1 to 60 days before the update. The LL suffix makes the product 64-bit, which
  // it needs: 60 days are 5,184,000,000,000 microseconds.
  item["study_date"] = iso_date(updated_us - rng.between(1, 60) * 86'400LL * kMicrosPerSecond);
  item["study_uid"] = make_uid(rng);
  item["structure_set_label"] = rng.pick(labels);
  item["structure_count"] = rng.between(8, 42);
  item["updated_at"] = iso_timestamp(updated_us);
  return item;
}

}  // namespace velumo::sim
