// The configuration document: served whole, replaced whole, kept on disk, unknown members kept.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "defaults.h"
#include "service_config.h"
#include "test_support.h"

namespace velumo::sim::test {
namespace {

// Each test starts with a running agent. Tests that need to change the file behind its back call
// stop() first and start() again afterwards.
class Config : public AgentTest {
 protected:
  void SetUp() override { start(); }
};

TEST_F(Config, ServesAFullDocumentWithEverySection) {
  const Json doc = get_json("/config");
  EXPECT_TRUE(check_service_config(doc).ok());
  for (const char* section : {"inputs", "outputs", "cloud", "auth", "behavior", "sync", "delivery"}) {
    EXPECT_TRUE(doc[section].is_object()) << section;
  }
  EXPECT_FALSE(doc["inputs"]["watch_folders"].empty());
  EXPECT_TRUE(doc["inputs"]["dicom_scp"].is_object());
  // Other tests reach into these lists by index, for instance dicom_scu/0/port, so the default
  // document has to have entries in them.
  EXPECT_FALSE(doc["outputs"]["dicom_scu"].empty());
  EXPECT_TRUE(doc["outputs"]["folder"].is_object());
  EXPECT_EQ(doc["cloud"]["api_base_url"].get<std::string>().rfind("https://", 0), 0u);
  // The file holds the same document.
  EXPECT_EQ(Json::parse(read_file(config_file())), doc);
}

TEST_F(Config, RoundTripKeepsUnknownMembersAndOrderAndSurvivesARestart) {
  Json doc = get_json("/config");
  // Braces of pairs that begin with a string become a JSON object, while {3, 1, 2} stays an array.
  // Its order is deliberately not sorted, so a store that sorted values would show.
  doc["site_notes"] = {{"owner", "Física Médica"}, {"list", {3, 1, 2}}, {"nothing", nullptr}};
  doc["inputs"]["watch_folders"][0]["x_vendor_flag"] = 7.5;
  doc["outputs"]["dicom_scu"][1]["x_retry"] = {{"count", 3}};
  doc["outputs"]["mode"] = "tps_only";
  doc["behavior"]["poll_interval_secs"] = 0;  // out of the form's range: still stored
  // A document without sync is accepted. The sections whose absence is refused are the five in
  // RefusedPostsLeaveTheStoredDocumentByteForByte.
  doc.erase("sync");
  const Json reply = post_ok("/config", doc);
  EXPECT_EQ(reply, Json({{"ok", true}}));

  const Json back = get_json("/config");
  EXPECT_EQ(back.dump(), doc.dump());  // same members, values and order

  // The restarted agent has to take the document from disk, so this shows that the change was not
  // held in memory only.
  stop();
  start();
  EXPECT_EQ(get_json("/config").dump(), doc.dump());
}

TEST_F(Config, RefusedPostsLeaveTheStoredDocumentByteForByte) {
  const std::string before = read_file(config_file());
  const Json good = get_json("/config");
  // Both helpers start from a copy of the valid document and change one thing, so a refusal can
  // have only that one cause.
  auto without = [&](const char* section) {
    Json d = good;
    d.erase(section);
    return d.dump();
  };
  auto with = [&](const char* pointer, Json value) {
    Json d = good;
    // A JSON pointer walks by name and index: /outputs/dicom_scu/0/port is the port of the first
    // entry, which the agent reports as outputs.dicom_scu[0].port.
    d[Json::json_pointer(pointer)] = std::move(value);
    return d.dump();
  };
  struct Case {
    std::string body;
    std::string content_type;
    int status;
    std::string reason;
  };
  // The expected reason also fixes the order of the checks. The bytes ff fe are not UTF-8, so that
  // body fails as JSON although its braces match. The 5000 nested arrays are well-formed, yet the
  // answer must speak of nesting and not of a missing object. The two 415 cases send a valid
  // document, leaving only the content type to object to. The last body is one byte over the limit
  // and blank, so size is judged before syntax.
  const std::vector<Case> cases = {
      {"", "application/json", 400, "not valid JSON"},
      {"{\"inputs\":", "application/json", 400, "not valid JSON"},
      {"[]", "application/json", 400, "must be a JSON object"},
      {"null", "application/json", 400, "must be a JSON object"},
      {"\"config\"", "application/json", 400, "must be a JSON object"},
      {without("inputs"), "application/json", 400, "inputs is missing"},
      {without("outputs"), "application/json", 400, "outputs is missing"},
      {without("cloud"), "application/json", 400, "cloud is missing"},
      {without("auth"), "application/json", 400, "auth is missing"},
      {without("behavior"), "application/json", 400, "behavior is missing"},
      {with("/behavior/max_files_per_chunk", "500"), "application/json", 400,
       "behavior.max_files_per_chunk must be a number"},
      {with("/outputs/dicom_scu/0/port", Json::array()), "application/json", 400,
       "outputs.dicom_scu[0].port must be a number"},
      {"{\"inputs\": \"\xff\xfe\"}", "application/json", 400, "not valid JSON"},
      {std::string(5000, '[') + std::string(5000, ']'), "application/json", 400, "nested"},
      {good.dump(), "text/plain", 415, "application/json"},
      {good.dump(), "application/x-www-form-urlencoded", 415, "application/json"},
      {std::string(kMaxBodyBytes + 1, ' '), "application/json", 413, "too large"},
  };
  for (const auto& c : cases) {
    auto res = client().Post("/config", auth(), c.body, c.content_type);
    ASSERT_TRUE(res) << c.reason;
    EXPECT_EQ(res->status, c.status) << c.reason << ": " << res->body;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_NE(res->body.find(c.reason), std::string::npos) << res->body;
    // Compared after each case and as raw text, so a rewrite with the same meaning but other
    // spacing fails too and the reason names the case.
    EXPECT_EQ(read_file(config_file()), before) << c.reason;
  }
  EXPECT_EQ(get_json("/config"), good);
  // The content type may carry parameters.
  auto res = client().Post("/config", auth(), good.dump(), "application/json; charset=utf-8");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(Config, AChunkedBodyOverTheLimitIsRefusedToo) {
  const std::string before = read_file(config_file());
  std::size_t sent = 0;
  // With a content provider and no length the client sends the body in chunks. There is no
  // Content-Length to refuse up front, so the agent has to count the bytes as they arrive.
  auto res = client().Post(
      "/config", auth(),
      [&](std::size_t, httplib::DataSink& sink) {
        const std::string piece(64 * 1024, ' ');
        // Ends the body once more than twice the limit has gone out, so the test finishes even if
        // the agent reads on without refusing.
        if (sent > 2 * kMaxBodyBytes) {
          sink.done();
          return true;
        }
        sent += piece.size();
        return sink.write(piece.data(), piece.size());
      },
      "application/json");
  // The agent may close the connection as soon as it has refused; either way nothing changes.
  if (res) {
    EXPECT_EQ(res->status, 413);
  }
  EXPECT_EQ(read_file(config_file()), before);
  // The agent must still answer others after cutting off an oversized body.
  EXPECT_EQ(client().Get("/health")->status, 200);
}

TEST_F(Config, AnUnusableFileIsMovedAsideNotLost) {
  stop();
  const std::string broken = "{\"inputs\": [1, 2,";  // an operator's half-edited file
  {
    // The enclosing block closes the stream, which flushes the text to disk before start() reads
    // the file.
    std::ofstream out(config_file(), std::ios::binary | std::ios::trunc);
    out << broken;
  }
  start();
  EXPECT_TRUE(check_service_config(get_json("/config")).ok());
  int aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(config_file().parent_path())) {
    // Only the prefix is fixed; whatever follows it in the name is not checked.
    if (entry.path().filename().string().rfind("config.json.invalid-", 0) == 0) {
      ++aside;
      EXPECT_EQ(read_file(entry.path()), broken);
    }
  }
  EXPECT_EQ(aside, 1);
}

// Only an absent file gets the defaults. One that is there but cannot be read may be the
// operator's good configuration out of reach for a moment: the agent refuses to start, names
// the file and the reason, and leaves the file exactly as it was.
TEST_F(Config, AFileThatCannotBeReadIsNeverReplaced) {
  namespace fs = std::filesystem;
  // SetUp has already started an agent, which must be gone before its file is swapped.
  stop();
  // One way for the file to be unreadable: make puts it in place, still_there tells whether it is
  // untouched afterwards, and reason is text the error must contain.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::function<bool(const fs::path&)> still_there;
    std::string reason;
  };
  // The directory is not empty, so a replacement would lose its note. An ordinary open of a FIFO
  // waits for a writer, so an agent that did not look at the file type first would hang here
  // instead of failing.
  std::vector<Case> cases = {
      {"a directory",
       [](const fs::path& f) {
         fs::create_directory(f);
         std::ofstream(f / "keep") << "operator notes";
       },
       [](const fs::path& f) { return fs::is_directory(f) && read_file(f / "keep") == "operator notes"; },
       "directory"},
      {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
       [](const fs::path& f) { return fs::is_fifo(f); }, "not a regular file"},
      // Reading the first page of a process's memory fails with EIO, like a failing disk.
      {"an I/O error", [](const fs::path& f) { fs::create_symlink("/proc/self/mem", f); },
       [](const fs::path& f) { return fs::is_symlink(f) && fs::read_symlink(f) == "/proc/self/mem"; },
       "Input/output error"},
  };
  if (::geteuid() != 0) {  // root reads any file, so this case only shows for an ordinary user
    cases.push_back({"no permission",
                     [](const fs::path& f) {
                       std::ofstream(f) << "{}";
                       fs::permissions(f, fs::perms::none);
                     },
                     [](const fs::path& f) { return fs::status(f).permissions() == fs::perms::none; },
                     "Permission denied"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears whatever the previous round left: remove_all takes a directory with its contents,
    // removes a symlink without following it, and accepts a missing path.
    fs::remove_all(config_file());
    c.make(config_file());
    try {
      start();
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "the agent started";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(config_file().string()), std::string::npos) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
    // Needed for the round in which start() succeeded against expectation; the next case must not
    // meet a running agent.
    stop();
    EXPECT_TRUE(c.still_there(config_file()));
    for (const auto& entry : fs::directory_iterator(config_file().parent_path())) {
      // Moving aside is meant for a file that was read and found unusable, not for one that could
      // not be read.
      EXPECT_EQ(entry.path().filename().string().find("config.json.invalid-"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(token_file()));  // no token for an agent that never ran
    // symlink_status looks at the link itself. Following it would reach /proc/self/mem and change
    // the permissions there instead of on a file of this test.
    if (fs::is_regular_file(fs::symlink_status(config_file()))) {
      fs::permissions(config_file(), fs::perms::owner_all, fs::perm_options::add);
    }
  }
  // Absent again: the defaults, as on a first start.
  fs::remove_all(config_file());
  start();
  EXPECT_EQ(get_json("/config"), default_service_config());
}

}  // namespace
}  // namespace velumo::sim::test
