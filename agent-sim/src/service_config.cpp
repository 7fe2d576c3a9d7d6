/*
 * Supplies the default configuration, checks a document against the expected shape, and keeps the
 * current one in memory and on disk. ConfigStore::load() runs first: it reads the file, parses and
 * checks it, and either takes the result or falls back to the defaults through replace(). The
 * check functions share one Checker, whose first error silences the checks after it. replace() and
 * get() share the document under a mutex, and a write reaches the disk before memory changes.
 */
#include "service_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "atomic_file.h"
#include "clock_util.h"

namespace velumo::sim {

// load() stores this document without checking it, but the next start reads it back from the file
// and does check it. An edit here must therefore still pass check_service_config(), or that start
// would move the file aside as unusable.
Json default_service_config() {
  return Json::parse(R"({
  "inputs": {
    "watch_folders": [
      {"path": "/Users/Shared/Velumo/Inbox/CT", "enabled": true, "recursive": true,
       "delete_after_upload": false},
      {"path": "/Volumes/PACS-Export/Radioterapia", "enabled": true, "recursive": false,
       "delete_after_upload": true},
      {"path": "/Users/Shared/Velumo/Inbox/MR", "enabled": false, "recursive": true,
       "delete_after_upload": false}
    ],
    "dicom_scp": {
      "enabled": true,
      "ae_title": "VELUMO",
      "port": 11116,
      "bind_addr": "0.0.0.0",
      "allowlist": ["CT_SIM01", "MR_PLAN", "PETCT_02"],
      "ip_allowlist": ["10.20.4.21", "10.20.4.22", "10.20.4.35"]
    }
  },
  "outputs": {
    "mode": "both",
    "folder": {
      "path": "/Users/Shared/Velumo/RTSTRUCT",
      "enabled": true,
      "naming_template": "{PatientID}_{StudyDate}_{SeriesNumber}_RTSTRUCT"
    },
    "dicom_scu": [
      {"name": "Planning TPS", "ae_title": "TPS_MAIN", "host": "10.20.1.15", "port": 104,
       "calling_aet": "VELUMO", "enabled": true},
      {"name": "Contouring workstation", "ae_title": "CONTOUR_WS2", "host": "contour-ws2.radio.local",
       "port": 11112, "calling_aet": null, "enabled": true},
      {"name": "Research archive", "ae_title": "RESEARCH_PACS", "host": "10.30.0.8", "port": 4242,
       "calling_aet": "VELUMO_RES", "enabled": false}
    ]
  },
  "cloud": {
    "api_base_url": "https://cloud.velumo.example",
    "upload_endpoint": "https://upload.velumo.example/v2/series",
    "dicomweb_base": "/api/dicomweb"
  },
  "auth": {
    "keycloak_url": "https://id.velumo.example",
    "realm": "velumo",
    "client_id": "velumo-desktop-agent"
  },
  "behavior": {
    "series_idle_timeout_seconds": 60,
    "max_files_per_chunk": 500,
    "poll_interval_secs": 30
  },
  "sync": {
    "enabled": true,
    "auto_deliver": false,
    "backfill_limit": 100,
    "backfill_window_days": 30,
    "poll_interval_secs": 300
  },
  "delivery": {
    "retry_window_secs": 86400,
    "rediscovery_interval_secs": 3600,
    "backoff_initial_secs": 30,
    "backoff_max_secs": 1800,
    "max_real_failures": 5
  },
  "storage": {
    "spool_dir": "/Users/Shared/Velumo/Spool",
    "max_spool_gb": 50,
    "keep_delivered_days": 14
  },
  "log_level": "info"
})");
}

namespace {

// Walks the document and stops at the first member of the wrong type, naming it by its path
// (outputs.dicom_scu[1].port) so the operator can find it.
class Checker {
 public:
  // Empty while nothing is wrong. Code that assigns it directly, instead of going through fail(),
  // has to know that it is still empty, or it would overwrite the first error.
  std::optional<std::string> error;

  // A null result has three causes: an optional member is absent, a nullable one is null, or there
  // is an error. Just the last one sets error, so for a required, non-nullable member a null
  // result means that error is set.
  const Json* object(const Json& parent, const std::string& path, const char* key,
                     bool required, bool nullable) {
    const Json* v = member(parent, path, key, required);
    if (!v) return nullptr;
    if (v->is_null() && nullable) return nullptr;
    if (!v->is_object()) return fail(path, key, nullable ? "an object or null" : "an object");
    return v;
  }

  // The member is required and may not be null; an empty array passes. Elements are left to the
  // caller.
  const Json* array(const Json& parent, const std::string& path, const char* key) {
    const Json* v = member(parent, path, key, true);
    if (!v) return nullptr;
    if (!v->is_array()) return fail(path, key, "an array");
    return v;
  }

  void string(const Json& parent, const std::string& path, const char* key, bool required,
              bool nullable = false) {
    const Json* v = member(parent, path, key, required);
    if (!v || (v->is_null() && nullable)) return;
    if (!v->is_string()) fail(path, key, nullable ? "a string or null" : "a string");
  }

  // Absent is accepted, null is not: "enabled": null gives "must be true or false".
  void boolean(const Json& parent, const std::string& path, const char* key) {
    const Json* v = member(parent, path, key, false);
    if (v && !v->is_boolean()) fail(path, key, "true or false");
  }

  void number(const Json& parent, const std::string& path, const char* key, bool required,
              bool nullable = false) {
    const Json* v = member(parent, path, key, required);
    if (!v || (v->is_null() && nullable)) return;
    if (!v->is_number()) fail(path, key, "a number");
  }

  // Stops at the first element that is not a string. With ["A", 5] under
  // inputs.dicom_scp.allowlist the error reads "inputs.dicom_scp.allowlist[1] must be a string".
  void strings(const Json& parent, const std::string& path, const char* key) {
    const Json* list = array(parent, path, key);
    if (!list) return;
    for (std::size_t i = 0; i < list->size() && !error; ++i) {
      if (!(*list)[i].is_string()) {
        error = join(path, key) + "[" + std::to_string(i) + "] must be a string";
      }
    }
  }

  // An empty path stands for the top level, so "" and "cloud" give "cloud", while "outputs.folder"
  // and "path" give "outputs.folder.path".
  static std::string join(const std::string& path, const char* key) {
    return path.empty() ? std::string(key) : path + "." + key;
  }

 private:
  const Json* member(const Json& parent, const std::string& path, const char* key,
                     bool required) {
    // Makes each later check a no-op once an error is set, so callers can run checks in a row
    // without testing between them.
    if (error) return nullptr;
    const auto it = parent.find(key);
    if (it == parent.end()) {
      if (required) error = join(path, key) + " is missing";
      return nullptr;
    }
    return &*it;
  }

  // Returns null in every case so that object() and array() can report and return in one
  // statement.
  const Json* fail(const std::string& path, const char* key, const char* expected) {
    if (!error) error = join(path, key) + " must be " + expected;
    return nullptr;
  }
};

void check_inputs(Checker& c, const Json& inputs) {
  if (const Json* folders = c.array(inputs, "inputs", "watch_folders")) {
    // The test of error ends the loop after a bad folder; without it, the assignment below could
    // replace that folder's message with one about a later entry.
    for (std::size_t i = 0; i < folders->size() && !c.error; ++i) {
      const std::string path = "inputs.watch_folders[" + std::to_string(i) + "]";
      const Json& f = (*folders)[i];
      if (!f.is_object()) {
        c.error = path + " must be an object";
        return;
      }
      c.string(f, path, "path", true);
      c.boolean(f, path, "enabled");
      c.boolean(f, path, "recursive");
      c.boolean(f, path, "delete_after_upload");
    }
  }
  // Absent or null skips the whole block. Once the object is there, both allow lists are required,
  // though they may be empty.
  if (const Json* scp = c.object(inputs, "inputs", "dicom_scp", false, true)) {
    const std::string path = "inputs.dicom_scp";
    c.boolean(*scp, path, "enabled");
    c.string(*scp, path, "ae_title", false);
    c.number(*scp, path, "port", false);
    c.string(*scp, path, "bind_addr", false);
    c.strings(*scp, path, "allowlist");
    c.strings(*scp, path, "ip_allowlist");
  }
}

void check_outputs(Checker& c, const Json& outputs) {
  // Absent and null both pass; any other value has to be one of the three words, compared exactly.
  if (const auto mode = outputs.find("mode"); mode != outputs.end() && !mode->is_null()) {
    if (!mode->is_string() ||
        (*mode != "both" && *mode != "tps_only" && *mode != "folder_only")) {
      c.error = "outputs.mode must be \"both\", \"tps_only\", \"folder_only\" or null";
      return;
    }
  }
  if (const Json* folder = c.object(outputs, "outputs", "folder", false, true)) {
    c.string(*folder, "outputs.folder", "path", true);
    c.boolean(*folder, "outputs.folder", "enabled");
    c.string(*folder, "outputs.folder", "naming_template", false, true);
  }
  if (const Json* scus = c.array(outputs, "outputs", "dicom_scu")) {
    for (std::size_t i = 0; i < scus->size() && !c.error; ++i) {
      const std::string path = "outputs.dicom_scu[" + std::to_string(i) + "]";
      const Json& d = (*scus)[i];
      if (!d.is_object()) {
        c.error = path + " must be an object";
        return;
      }
      c.string(d, path, "name", false);
      c.string(d, path, "ae_title", true);
      c.string(d, path, "host", true);
      c.number(d, path, "port", false);
      // May be absent or null, unlike ae_title and host, which have to be strings.
      c.string(d, path, "calling_aet", false, true);
      c.boolean(d, path, "enabled");
    }
  }
}

}  // namespace

// Works in two stages: first that the five required sections are objects, then their members. A
// document with a bad port and no cloud section is therefore refused with "cloud is missing".
Result<void> check_service_config(const Json& doc) {
  if (!doc.is_object()) return invalid("the configuration must be a JSON object");
  Checker c;
  const Json* inputs = c.object(doc, "", "inputs", true, false);
  const Json* outputs = c.object(doc, "", "outputs", true, false);
  const Json* cloud = c.object(doc, "", "cloud", true, false);
  const Json* auth = c.object(doc, "", "auth", true, false);
  const Json* behavior = c.object(doc, "", "behavior", true, false);
  // Past this return the five pointers are non-null, because object() yields null for a required,
  // non-nullable section only along with an error. The dereferences below depend on it.
  if (c.error) return invalid(*c.error);

  check_inputs(c, *inputs);
  // The guard matters because check_outputs() assigns the mode error directly and would otherwise
  // overwrite an error from the inputs.
  if (!c.error) check_outputs(c, *outputs);

  c.string(*cloud, "cloud", "api_base_url", true);
  c.string(*cloud, "cloud", "upload_endpoint", true);
  c.string(*cloud, "cloud", "dicomweb_base", false, true);

  c.string(*auth, "auth", "keycloak_url", true);
  c.string(*auth, "auth", "realm", true);
  c.string(*auth, "auth", "client_id", true);

  c.number(*behavior, "behavior", "series_idle_timeout_seconds", true);
  c.number(*behavior, "behavior", "max_files_per_chunk", true);
  c.number(*behavior, "behavior", "poll_interval_secs", true);

  // Optional sections: absent or null means "defaults"; a member that is there has a type.
  if (const Json* sync = c.object(doc, "", "sync", false, true)) {
    c.boolean(*sync, "sync", "enabled");
    c.boolean(*sync, "sync", "auto_deliver");
    for (const char* key : {"backfill_limit", "backfill_window_days", "poll_interval_secs"}) {
      c.number(*sync, "sync", key, false, true);
    }
  }
  if (const Json* delivery = c.object(doc, "", "delivery", false, true)) {
    for (const char* key : {"retry_window_secs", "rediscovery_interval_secs",
                            "backoff_initial_secs", "backoff_max_secs", "max_real_failures"}) {
      c.number(*delivery, "delivery", key, false, true);
    }
  }
  if (c.error) return invalid(*c.error);
  return {};
}

void write_document_file(const std::filesystem::path& file, std::string_view text) {
  write_file_atomically(file, text, 0600);
}

// Touches no file. Until load() or replace() succeeds, get() returns a default-constructed Json.
ConfigStore::ConfigStore(std::filesystem::path file, DocumentWriter writer)
    : file_(std::move(file)), writer_(std::move(writer)) {}

namespace {

// What reading the stored file found: absent (ENOENT: the defaults are written), the text, or
// the reason it could not be read, which the agent refuses to start with.
struct StoredText {
  bool absent = false;
  std::string text;
  std::string error;
};

// Tells a missing file from an unreadable one, since load() writes defaults for the first and
// refuses the second. After a failed read, text may hold the part read so far; load() looks at
// error first and drops it.
StoredText read_stored(const std::filesystem::path& file) {
  StoredText result;
  // Non-blocking, so that a FIFO in its place is refused instead of waited on for ever.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) {
      result.absent = true;
    } else {
      result.error = std::strerror(errno);
    }
    return result;
  }
  struct stat info {};
  // Asks the open descriptor, not the path, so the type checked belongs to the very file that is
  // read. A directory can be opened read-only, so it is caught here.
  if (::fstat(fd, &info) != 0) {
    result.error = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    result.error = S_ISDIR(info.st_mode) ? "it is a directory" : "it is not a regular file";
  } else {
    char buffer[64 * 1024];
    // A read may return less than the buffer holds, so just 0 means the end. If reads fill the
    // buffer, 150000 bytes arrive as 65536, 65536 and 18928, then 0. An interrupted read (EINTR)
    // is tried again.
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        result.text.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        result.error = std::strerror(errno);
        break;
      }
    }
  }
  ::close(fd);
  return result;
}

}  // namespace

std::vector<std::string> ConfigStore::load() {
  std::vector<std::string> notes;
  const StoredText stored = read_stored(file_);
  if (!stored.error.empty()) {
    // The operator's file may be fine and only out of reach for now: never replace it.
    throw std::runtime_error("cannot read the configuration file " + file_.string() + " (" +
                             stored.error + "); it was left as it is");
  }
  if (stored.absent) {
    // Reaches the caller only if the write below succeeds; a throw from replace() discards the
    // notes.
    notes.push_back("No configuration at " + file_.string() + "; wrote the defaults");
    replace(default_service_config());
    return notes;
  }

  // This string alone decides between taking the document and moving the file aside, so it has to
  // be non-empty whenever parsing or checking fails.
  std::string error;
  Json doc = parse_outside_json(stored.text, error);
  if (!doc.is_discarded()) {
    if (auto checked = check_service_config(doc); !checked) error = checked.error().message;
  }
  if (error.empty()) {
    // The file already holds this document, so it goes straight into memory without a write.
    std::scoped_lock lock(mutex_);
    doc_ = std::move(doc);
    notes.push_back("Loaded configuration from " + file_.string());
    return notes;
  }
  // Read but not usable: keep the operator's file for inspection instead of overwriting it.
  auto aside = file_;
  // Appended to the full file name, so config.json becomes config.json.invalid- followed by the
  // clock time in whole seconds. It stays in the same folder, which keeps the rename within one
  // file system.
  aside += ".invalid-" + std::to_string(wall_now_us() / kMicrosPerSecond);
  std::error_code ec;
  std::filesystem::rename(file_, aside, ec);
  // Throwing here comes before replace(), which would otherwise overwrite the file that could not
  // be moved.
  if (ec) {
    throw std::system_error(ec, "configuration file " + file_.string() + " is not usable (" +
                                    error + ") and cannot be moved aside");
  }
  notes.push_back("Configuration file " + file_.string() + " is not usable (" + error +
                  "); moved it to " + aside.string() + " and started from the defaults");
  replace(default_service_config());
  return notes;
}

// Returns a copy made under the lock, so a caller's document does not change when replace() runs
// later.
Json ConfigStore::get() const {
  std::scoped_lock lock(mutex_);
  return doc_;
}

// Does not check the document; that is up to the caller. Locks are taken in the order
// write_mutex_, then mutex_, and the second one after the writer returns, so get() waits for the
// assignment at most. If the writer throws, doc_ is untouched.
void ConfigStore::replace(const Json& doc) {
  std::scoped_lock writing(write_mutex_);
  writer_(file_, doc.dump(2) + "\n");
  std::scoped_lock lock(mutex_);
  doc_ = doc;
}

}  // namespace velumo::sim
