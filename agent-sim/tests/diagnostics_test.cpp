// The diagnostics export: a real ZIP with the configuration, the log and a state snapshot,
// never the token.
#include <zip.h>

#include <map>

#include "api.h"
#include "clock_util.h"
#include "diagnostics.h"
#include "test_support.h"

namespace velumo::sim::test {
namespace {

// Unpacks an archive held in memory into a map from entry name to content. An archive that does
// not open gives an empty map, so callers check the number of entries before they look one up.
std::map<std::string, std::string> unzip(const std::string& bytes) {
  std::map<std::string, std::string> files;
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer with the caller: libzip reads from bytes directly, so the string has
  // to outlive the archive, which is closed before this function returns.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!src) return files;
  // ZIP_CHECKCONS asks libzip for stricter consistency checks than a plain open makes.
  zip_t* archive = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) {
    // The archive takes over the source only when opening succeeds; after a failure it still has
    // to be freed here, while later zip_close does it.
    zip_source_free(src);
    ADD_FAILURE() << "not a valid ZIP: " << zip_error_strerror(&error);
    return files;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    // st.size is the uncompressed size, so a single read has to fill the string completely.
    std::string data(static_cast<std::size_t>(st.size), '\0');
    zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    EXPECT_EQ(zip_fread(f, data.data(), st.size), static_cast<zip_int64_t>(st.size));
    zip_fclose(f);
    // Two entries of the same name would collapse into one, which the callers' count of entries
    // brings to light.
    files[st.name] = data;
  }
  zip_close(archive);
  return files;
}

class Diagnostics : public AgentTest {
 protected:
  void SetUp() override { start(); }
};

TEST_F(Diagnostics, ExportIsAValidZipWithConfigLogAndStateButNoToken) {
  // Put the token where a careless export would pick it up: a log line about the token file.
  post_ok("/auth/device/start");
  // Completes a sign-in, so that the log has its "Signed in as" line and the state reports an
  // authenticated agent.
  post_ok("/sim/approve");
  auto res = client().Post("/diagnostics/export", {{"X-IPC-Token", token}, {"Origin", "velumo://localhost"}},
                           "", "");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/zip");
  EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "velumo://localhost");
  EXPECT_EQ(res->get_header_value("Content-Disposition"),
            "attachment; filename=\"velumo-diagnostics-" + iso_date(wall_now_us()) + ".zip\"");
  // The signature of a ZIP entry header, which opens an archive that has at least one entry.
  EXPECT_EQ(res->body.rfind("PK\x03\x04", 0), 0u);
  // This finds the token only where it is stored uncompressed, such as in an entry name. The loop
  // at the end searches the unpacked contents.
  EXPECT_EQ(res->body.find(token), std::string::npos);

  const auto files = unzip(res->body);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(Json::parse(files.at("config.json")), get_json("/config"));
  const Json state = Json::parse(files.at("state.json"));
  EXPECT_EQ(state["summary"]["total"], get_json("/status/summary")["total"]);
  EXPECT_EQ(state["auth"]["authenticated"], true);
  EXPECT_TRUE(state["series"].is_array());
  EXPECT_NE(files.at("logs/agent.log").find("Signed in as"), std::string::npos);
  EXPECT_TRUE(Json::parse(files.at("manifest.json"))["version"].is_string());
  for (const auto& [name, data] : files) {
    EXPECT_EQ(data.find(token), std::string::npos) << name;
  }
}

TEST(BuildZip, PacksEveryFileByteForByteAndRefusesADuplicateName) {
  // The awkward inputs for a packer: a long run that compresses well, an empty file, an accented
  // name and an embedded NUL. That last string needs its explicit length, since construction from
  // a plain literal would stop after "nul"; 11 counts its 10 characters and the literal's closing
  // NUL.
  const ArchiveFiles files = {
      {"manifest.json", "{}\n"},
      {"logs/agent.log", std::string(100000, 'x') + "\nçé ✓\n"},
      {"empty.txt", ""},
      {"relatório.txt", std::string("nul\0inside", 11)},
  };
  const auto unpacked = unzip(build_zip(files));
  ASSERT_EQ(unpacked.size(), files.size());
  for (const auto& [name, data] : files) EXPECT_EQ(unpacked.at(name), data) << name;

  // A failure half-way (the archive, the buffer and the first entry already made) is an
  // ArchiveError naming the step; under AddressSanitizer this also shows nothing leaks.
  ArchiveFiles twice = files;
  // files[1] is logs/agent.log, the name the error has to carry.
  twice.push_back(files[1]);
  try {
    build_zip(twice);
    ADD_FAILURE() << "a duplicate entry name was accepted";
  } catch (const ArchiveError& e) {
    // Only the beginning is compared; what follows the colon is the reason for the failure.
    EXPECT_EQ(std::string(e.what()).rfind(
                  "cannot build the diagnostics archive: entry logs/agent.log: ", 0),
              0u)
        << e.what();
  }
}

// The export's error path, driven through the agent's HTTP interface with the real archive
// builder failing (it is handed a duplicate file).
TEST(DiagnosticsExport, AFailedArchiveAnswersAPlainTextErrorAndIsLogged) {
  InProcessApi agent;
  agent.api.set_archive_builder([](const ArchiveFiles& files) {
    ArchiveFiles twice = files;
    twice.push_back(files.front());
    return build_zip(twice);
  });
  const Response reply =
      agent.call("POST", "/diagnostics/export", "", {{"Origin", "velumo://localhost"}});

  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(
      reply.body,
      "Could not export diagnostics: cannot build the diagnostics archive: entry manifest.json: "
      "File already exists");
  // The loop only collects whether the header was seen, so its place among the headers does not
  // matter.
  bool allowed = false;
  for (const auto& [name, value] : reply.headers) {
    EXPECT_NE(name, "Content-Disposition") << "a failed export must not offer a file";
    allowed = allowed || (name == "Access-Control-Allow-Origin" && value == "velumo://localhost");
  }
  EXPECT_TRUE(allowed) << "the page must be able to read the failure";
  EXPECT_NE(agent.sim.log().text(5).find(
                "Diagnostics export failed: cannot build the diagnostics archive"),
            std::string::npos);
}

}  // namespace
}  // namespace velumo::sim::test
