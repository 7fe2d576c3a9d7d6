#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace velumo::sim {

// Seeded randomness: the same seed gives the same scenario and, with the clock driven by hand,
// the same pipeline history.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : engine_(seed) {}
  int between(int lo, int hi);  // inclusive
  double real(double lo, double hi);
  bool chance(double p);
  std::string digits(int count);  // no leading zero
  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(between(0, static_cast<int>(items.size()) - 1))];
  }
  std::uint64_t next() { return engine_(); }

 private:
  std::mt19937_64 engine_;
};

inline constexpr double kNever = std::numeric_limits<double>::infinity();

struct Delivery {
  std::int64_t id = 0;
  std::string delivery_type;  // "folder" or "dicom_scu"
  std::string destination;
  std::optional<std::string> sop_uid;  // the RTSTRUCT delivered
  std::string status;                  // in_progress, completed, failed, unconfirmed
  std::int64_t started_us = 0;
  std::optional<std::int64_t> finished_us;
  std::optional<std::string> error;
};

struct Series {
  std::string series_uid;
  std::string study_uid;
  std::optional<std::string> modality;
  std::optional<std::string> description;
  std::optional<std::string> patient_name;
  std::optional<std::string> patient_id;
  std::optional<std::string> accession_number;
  std::optional<std::string> study_date;
  std::string source;
  std::string state;
  std::optional<int> instance_count;
  int bytes_per_instance = 0;
  std::uint64_t instance_seed = 0;
  std::int64_t created_us = 0;
  std::int64_t updated_us = 0;
  std::optional<std::string> error_message;
  std::optional<std::string> rtstruct_uid;
  std::vector<Delivery> deliveries;
  double next_at = kNever;  // simulation time of its next step
  bool held = false;        // placed by a test: the pipeline leaves it alone
};

struct Patient {
  std::string name;
  std::string id;
};

// A DICOM UID of the "2.25" form (a UUID written as a decimal number).
std::string make_uid(Rng& rng);

// A new series arriving from `source` at `created_us`: modality, description, patient, study
// and instance count are drawn from a realistic radiotherapy mix.
Series make_series(Rng& rng, const std::string& source, std::int64_t created_us);

// The instances of a series, drawn from its seed so they need not be stored: id, sop_uid,
// instance_number, file_size, ingested_at.
struct Instance {
  int id;
  std::string sop_uid;
  std::int64_t file_size;
  std::int64_t ingested_us;
};
std::vector<Instance> instances_of(const Series& series);
std::int64_t total_bytes_of(const Series& series);

// Error texts an agent would record for each kind of failure.
std::string upload_error(Rng& rng);
std::string processing_error(Rng& rng);
std::string folder_delivery_error(Rng& rng, const std::string& folder);
std::string scu_delivery_error(Rng& rng, const std::string& destination);

// Patients for discovered RTSTRUCTs and scenarios.
const std::vector<Patient>& patients();
std::string make_accession(Rng& rng);

}  // namespace velumo::sim
