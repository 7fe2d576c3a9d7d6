/*
 * Makes up imaging series and failure messages from a random generator that the caller passes in.
 * make_series picks a protocol and a patient and stores a seed instead of a list of instances;
 * instances_of and total_bytes_of then replay that seed through walk_instances, so they agree on
 * sizes without the list being kept. Since each draw moves the generator on, adding, removing or
 * reordering draws changes what a given seed yields.
 */
#include "catalog.h"

#include "clock_util.h"

namespace velumo::sim {

int Rng::between(int lo, int hi) {
  // Both ends are included, and lo must not exceed hi. The standard does not fix how a
  // distribution maps engine output, so one seed can give other values with another standard
  // library.
  return std::uniform_int_distribution<int>(lo, hi)(engine_);
}

double Rng::real(double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(engine_);
}

// The draw is never below 0, so p = 0 is never true.
bool Rng::chance(double p) { return real(0.0, 1.0) < p; }

std::string Rng::digits(int count) {
  std::string out;
  // The first digit is 1 to 9, as a longer UID component may not start with 0. One digit comes out
  // even for a count of 0.
  out += static_cast<char>('1' + between(0, 8));
  for (int i = 1; i < count; ++i) out += static_cast<char>('0' + between(0, 9));
  return out;
}

namespace {

struct Protocol {
  const char* modality;
  const char* description;
  int min_instances;
  int max_instances;
  int bytes_per_instance;  // pixel data plus header, before jitter
};

// Descriptions as they come off the scanners, including characters that need escaping in HTML
// and URLs (& / < >) so the pages get exercised.
const std::vector<Protocol>& protocols() {
  static const std::vector<Protocol> list = {
      {"CT", "CT Thorax RT Planning 2mm", 140, 260, 526 * 1024},
      {"CT", "Head & Neck Planning CT 2mm", 180, 320, 526 * 1024},
      {"CT", "Pelvis RT Sim 3mm", 90, 160, 526 * 1024},
      {"CT", "Prostate Planning CT", 100, 180, 526 * 1024},
      {"CT", "Breast 4DCT AVG 3mm", 80, 140, 526 * 1024},
      {"CT", "Brain Stereo 1mm c/ contraste", 150, 240, 526 * 1024},
      {"CT", "Abdomen DIBH 2.5mm", 110, 190, 526 * 1024},
      {"MR", "T1 MPRAGE Sag 1mm", 160, 192, 130 * 1024},
      {"MR", "T2 TSE Axial Pelvis", 30, 48, 260 * 1024},
      {"MR", "FLAIR 3D Brain", 160, 176, 130 * 1024},
      {"MR", "T1 VIBE Post Gd", 72, 120, 130 * 1024},
      {"MR", "DWI b1000/ADC Prostate", 20, 40, 66 * 1024},
      {"PT", "PET WB FDG AC", 200, 350, 34 * 1024},
      {"PT", "PET Head/Neck FDG <RT position>", 90, 150, 34 * 1024},
      {"PT", "PSMA PET WB", 220, 380, 34 * 1024},
  };
  return list;
}

}  // namespace

const std::vector<Patient>& patients() {
  static const std::vector<Patient> list = {
      {"José da Silva Araújo", "0048213"},     {"Maria Conceição Gonçalves", "0051877"},
      {"João Antônio Brandão", "0039920"},     {"Lúcia Helena Nóbrega", "0062104"},
      {"Ângela Simões Ribeiro", "0057341"},    {"Sebastião Ferreira Lima", "0044518"},
      {"Thaís Guimarães", "0066093"},          {"Mônica Pereira Assunção", "0037765"},
      {"Inês Tavares", "0070412"},             {"Cláudio Estêvão Moura", "0041230"},
      {"Fátima Bezerra", "0058867"},           {"Raimundo Nonato Sá", "0035591"},
      {"Conceição Aparecida Leão", "0069310"}, {"Ênio Magalhães", "0052276"},
      {"Luíza Câmara", "0047788"},             {"Vitória Régia Dantas", "0063459"},
      {"Zoë Müller", "0071126"},               {"Françoise Lefèvre", "0040093"},
      {"Björn Ødegård", "0055514"},            {"QA Phantom <CIRS 062M>", "QA-PHANTOM-01"},
  };
  return list;
}

// 38 digits stay below 2^128, the range of the UUID-derived 2.25 root, and the whole UID is 5 + 38
// = 43 characters.
std::string make_uid(Rng& rng) { return "2.25." + rng.digits(38); }

std::string make_accession(Rng& rng) { return "ACC" + rng.digits(9); }

Series make_series(Rng& rng, const std::string& source, std::int64_t created_us) {
  const Protocol& p = rng.pick(protocols());
  const Patient& patient = rng.pick(patients());
  Series s;
  s.series_uid = make_uid(rng);
  s.study_uid = make_uid(rng);
  s.modality = p.modality;
  s.description = p.description;
  s.patient_name = patient.name;
  s.patient_id = patient.id;
  s.accession_number = make_accession(rng);
  // Studies are acquired shortly before they reach the agent.
  s.study_date = iso_date(created_us - rng.between(0, 3) * 86'400LL * kMicrosPerSecond);
  s.source = source;
  s.state = "DISCOVERED";
  s.instance_count = rng.between(p.min_instances, p.max_instances);
  s.bytes_per_instance = p.bytes_per_instance;
  s.instance_seed = rng.next();
  s.created_us = created_us;
  s.updated_us = created_us;
  return s;
}

namespace {

// Every instance of a series in order, drawn from its own seed. Without `with_uids` the SOP UIDs
// are not made (the draws they take still are, so sizes and times come out the same): summing
// the sizes of a series of hundreds of instances need not build a string for each.
template <class Visit>
void walk_instances(const Series& series, bool with_uids, Visit visit) {
  // An unset count gives no instances. As the walk draws instance by instance, raising the count
  // later keeps the earlier instances as they were.
  const int count = series.instance_count.value_or(0);
  std::mt19937_64 engine(series.instance_seed);
  std::uniform_int_distribution<int> jitter(0, 4096);
  std::uniform_int_distribution<int> gap_ms(5, 60);
  std::int64_t at = series.created_us;
  // The suffix is a dot and the instance number: 58 + 1 + 5 = 64, which leaves room for numbers up
  // to 99999. The 43-character UIDs of make_uid take the short branch.
  const bool short_uid = series.series_uid.size() <= 58;
  for (int i = 0; i < count; ++i) {
    // Times rise by 5 to 60 ms a step: gaps of 20, 5 and 60 ms put three instances 20,000, 25,000
    // and 85,000 microseconds after created_us.
    at += static_cast<std::int64_t>(gap_ms(engine)) * 1000;
    // For a protocol of 526 * 1024 bytes the size runs from 538,624 to 542,720.
    Instance inst{i + 1, {}, series.bytes_per_instance + jitter(engine), at};
    // Instance UIDs usually share the series prefix; fall back to a fresh value when that
    // would exceed the 64 characters DICOM allows.
    if (short_uid) {
      if (with_uids) inst.sop_uid = series.series_uid + "." + std::to_string(i + 1);
    } else if (with_uids) {
      // At most 5 + 20 + 6 = 31 characters, whatever the length of the series UID.
      inst.sop_uid = "2.25." + std::to_string(engine()) + std::to_string(engine() % 1000000);
    } else {
      // Skips as many engine values as the branch above takes. If the two differ, total_bytes_of
      // stops matching the file sizes of instances_of from the second instance on.
      engine.discard(2);
    }
    visit(std::move(inst));
  }
}

}  // namespace

std::vector<Instance> instances_of(const Series& series) {
  std::vector<Instance> out;
  // The cast turns a negative count into a huge size, so instance_count must be zero or more.
  out.reserve(static_cast<std::size_t>(series.instance_count.value_or(0)));
  walk_instances(series, true, [&](Instance inst) { out.push_back(std::move(inst)); });
  return out;
}

std::int64_t total_bytes_of(const Series& series) {
  std::int64_t total = 0;
  // Walks the whole series on each call, so the cost grows with instance_count.
  walk_instances(series, false, [&](const Instance& inst) { total += inst.file_size; });
  return total;
}

std::string upload_error(Rng& rng) {
  static const std::vector<std::string> list = {
      "Upload failed: HTTP 503 Service Unavailable from the upload endpoint after 3 attempts",
      "Upload failed: connection reset by peer while sending chunk 2 of 4",
      "Upload failed: TLS handshake with upload.velumo.example timed out after 30 s",
      "Upload failed: HTTP 413 Payload Too Large (chunk of 500 files); lower max_files_per_chunk",
  };
  return rng.pick(list);
}

std::string processing_error(Rng& rng) {
  static const std::vector<std::string> list = {
      "Segmentation failed: inconsistent slice spacing (2.0 mm and 3.0 mm in one series)",
      "Segmentation failed: no protocol matches this body region",
      "Processing failed: series is missing ImagePositionPatient on 12 instances",
      "Processing timed out in the cloud after 900 s",
  };
  return rng.pick(list);
}

std::string folder_delivery_error(Rng& rng, const std::string& folder) {
  static const std::vector<std::string> list = {
      "permission denied writing to ",
      "no space left on device at ",
  };
  // Each reason ends in a space because the folder follows it directly, as in "no space left on
  // device at /out".
  return "Folder delivery failed: " + rng.pick(list) + folder;
}

std::string scu_delivery_error(Rng& rng, const std::string& destination) {
  static const std::vector<std::string> list = {
      "association rejected (called AE title not recognised)",
      "connection refused",
      "C-STORE returned status 0xA700 (out of resources)",
      "no response to A-ASSOCIATE within 30 s",
  };
  return "C-STORE to " + destination + " failed: " + rng.pick(list);
}

}  // namespace velumo::sim
