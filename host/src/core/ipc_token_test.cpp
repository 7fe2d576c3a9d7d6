/*
 * Checks how the token file is read, which contents count as a token, and what the command handler
 * answers from it. The fixture's tests put real files in a directory of their own and mostly
 * compare whole answers, so a reworded error text fails here too. A read that could hang runs on a
 * second thread with a time limit, and one that could use up memory runs in a child process with a
 * capped address space. The UTF-8 check is called directly on byte strings.
 */
#include "core/ipc_token.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "core/token_command.h"

namespace velumo {
namespace {

namespace fs = std::filesystem;

// All three spell 64 hex digits, 16 digits four times over, and differ only in the case of the
// letters. A reader that changed the case would turn one into another and fail the comparison.
const std::string kLower = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kUpper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
const std::string kMixed = "0123456789AbCdEf0123456789aBcDeF0123456789ABCdef0123456789abcDEF";

// The process id and the test's name go into the directory name, so tests running side by side in
// several processes do not share files.
class TokenFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("velumo-token-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that ended before TearDown may have left a directory of the same name; its files would
    // otherwise be seen by this test.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Replaces the whole file, with no line-break translation. The stream is a temporary that closes
  // at the end of the statement, so the content is in the file before the path is returned.
  std::string write(const std::string& content) {
    const auto path = (dir_ / "ipc.token").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
  }
  std::string format_error(const std::string& path) {
    return "Token file at " + path + " has unexpected format (expected 64 hex chars)";
  }

  fs::path dir_;
};

struct ContentCase {
  const char* name;
  std::string content;
  bool ok;
  std::string token;  // when ok
};

// White space is trimmed at the ends only, and exactly 64 ASCII hex digits must remain. The last
// case has 64 characters, 63 ASCII digits and one fullwidth digit, but 66 bytes: neither the
// character count nor "is a digit" in the Unicode sense is enough.
TEST_F(TokenFile, ContentRules) {
  // The first four have the Unicode White_Space property and must be trimmed: U+00A0, U+0085,
  // U+2028 and U+3000. U+FEFF and U+200B look just as empty but do not have it, so they make the
  // content malformed.
  const std::string nbsp = "\xC2\xA0", nel = "\xC2\x85", line_sep = "\xE2\x80\xA8",
                    ideographic = "\xE3\x80\x80", bom = "\xEF\xBB\xBF", zwsp = "\xE2\x80\x8B";
  const ContentCase cases[] = {
      {"line feed", kLower + "\n", true, kLower},
      {"carriage return and line feed", kLower + "\r\n", true, kLower},
      {"no line break", kLower, true, kLower},
      {"upper case kept", kUpper + "\n", true, kUpper},
      {"mixed case kept", kMixed, true, kMixed},
      {"spaces and tabs around", "  \t" + kLower + "\t  \n", true, kLower},
      {"no-break space at both ends", nbsp + kLower + nbsp, true, kLower},
      {"vertical tab, form feed, NEL", "\v\f" + nel + kLower + nel, true, kLower},
      {"line separator and ideographic space", line_sep + kLower + ideographic, true, kLower},
      {"63 digits", kLower.substr(1) + "\n", false, ""},
      {"65 digits", kLower + "a\n", false, ""},
      {"a g among 64", "g" + kLower.substr(1), false, ""},
      {"empty file", "", false, ""},
      {"white space only", " \n\t\r\n", false, ""},
      {"two tokens on two lines", kLower + "\n" + kUpper + "\n", false, ""},
      {"byte-order mark is not trimmed", bom + kLower + "\n", false, ""},
      {"zero-width space is not white space", zwsp + kLower, false, ""},
      {"space inside", kLower.substr(0, 32) + " " + kLower.substr(32), false, ""},
      {"non-ASCII digit", kLower.substr(1) + "\xEF\xBC\x91", false, ""},  // fullwidth "1"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = write(c.content);
    const auto result = read_ipc_token(path);
    EXPECT_EQ(result.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(result.text, c.token);
    } else {
      EXPECT_EQ(result.text, format_error(path));
    }
  }
}

TEST_F(TokenFile, ReadFailures) {
  const std::string prefix = "Cannot read token file ";

  const auto missing = (dir_ / "absent.token").string();
  EXPECT_EQ(read_ipc_token(missing).text, prefix + missing + ": No such file or directory");

  const auto missing_folder = (dir_ / "no-such-folder" / "ipc.token").string();
  EXPECT_EQ(read_ipc_token(missing_folder).text,
            prefix + missing_folder + ": No such file or directory");

  const auto folder = dir_.string();
  EXPECT_EQ(read_ipc_token(folder).text, prefix + folder + ": Is a directory");

  // Invalid UTF-8 is a reading failure, not a format error.
  for (const std::string& bad :
       {kLower + "\xFF", "\xC0\xAF" + kLower, kLower + "\xED\xA0\x80", kLower + "\xE2\x80"}) {
    // In turn: a byte that UTF-8 never uses, an overlong "/", the surrogate U+D800, and a
    // three-byte sequence cut after two. Each would fail the token form as well, so the expected
    // text also fixes the order: UTF-8 is checked first.
    const auto path = write(bad);
    const auto result = read_ipc_token(path);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, prefix + path + ": stream did not contain valid UTF-8");
  }
}

// Reads on a thread, so a read that would block fails the test instead of hanging it: after the
// wait, a writer is attached to a FIFO at the path (which ends a blocked open or read).
TokenResult read_without_blocking(const std::string& path) {
  std::promise<TokenResult> done;
  auto answer = done.get_future();
  std::thread reader([&] { done.set_value(read_ipc_token(path)); });
  const bool in_time = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!in_time) {
    // O_NONBLOCK keeps this open from waiting in its turn: with no reader on the FIFO it fails at
    // once. Closing the writer then gives a blocked read its end of file.
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  // The thread uses `done` and `path` by reference, so it must end before this function returns.
  // Destroying a std::thread that is still joinable would also terminate the process.
  reader.join();
  EXPECT_TRUE(in_time) << "reading " << path << " blocked";
  return answer.get();
}

// The FIFO has no writer, so an ordinary blocking open for reading would wait here for good. The
// links show that the type of the target counts, not the link itself: one to /dev/null is refused,
// one to a regular file is read.
TEST_F(TokenFile, RefusesWhatIsNotARegularFile) {
  const std::string prefix = "Cannot read token file ";
  const auto fifo = (dir_ / "fifo.token").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto device = (dir_ / "device.token").string();
  fs::create_symlink("/dev/null", device);
  const auto folder = (dir_ / "folder.token").string();
  fs::create_directory(folder);
  const auto linked = (dir_ / "linked.token").string();
  fs::create_symlink(write(kLower + "\n"), linked);

  const std::pair<std::string, std::string> cases[] = {
      {fifo, prefix + fifo + ": Not a regular file"},
      {device, prefix + device + ": Not a regular file"},
      {folder, prefix + folder + ": Is a directory"},
  };
  for (const auto& [path, text] : cases) {
    SCOPED_TRACE(path);
    const auto result = read_without_blocking(path);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, text);
  }
  EXPECT_EQ(read_ipc_token(linked).text, kLower);  // a link to a regular file is fine
}

// The third case is 32768 tabs, 64 digits and 32704 spaces, 65536 bytes in all, which is still
// accepted.
TEST_F(TokenFile, PaddedFilesReadUpToTheLimit) {
  // A writer that pads the file (a fixed-size record, a block of line feeds) still gives the
  // token, up to a cap well beyond any sensible padding.
  const std::pair<std::string, std::string> padded[] = {
      {"8 KiB of spaces before", std::string(8192, ' ') + kLower},
      {"16 KiB of line feeds after", kLower + std::string(16384, '\n')},
      {"both sides, exactly the limit",
       std::string(kTokenFileLimit / 2, '\t') + kLower +
           std::string(kTokenFileLimit / 2 - 64, ' ')},
  };
  for (const auto& [what, content] : padded) {
    SCOPED_TRACE(what);
    EXPECT_EQ(read_ipc_token(write(content)).text, kLower);
  }
  // 65472 spaces, 64 digits and a line feed make 65537 bytes, one over the limit. Trimmed, the
  // content would be a valid token, so the size alone causes the refusal.
  const auto over = write(std::string(kTokenFileLimit - 64, ' ') + kLower + "\n");
  EXPECT_EQ(read_ipc_token(over).text, "Cannot read token file " + over + ": File too large");
}

// A huge file at the path must not be read into memory: with little address space left, it
// still gives its error text.
void read_huge_file_with_little_memory(const std::string& path) {
  // The first number in statm is the process's total virtual size in pages. The cap has to be
  // built on that, since RLIMIT_AS also counts what is already mapped; 64 MiB on top leaves room
  // for normal work but not for a file of 1 GiB.
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const auto used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  const rlimit limit{used + 64 * 1024 * 1024, used + 64 * 1024 * 1024};
  setrlimit(RLIMIT_AS, &limit);
  const auto result = read_ipc_token(path);
  // This runs in the child process of EXPECT_EXIT, so the lowered limit does not reach the other
  // tests. The exit code is the only result handed back: 0 for the exact text, 1 for any other
  // answer.
  std::exit(result.text == "Cannot read token file " + path + ": File too large" ? 0 : 1);
}

TEST_F(TokenFile, HugeFileIsNotReadWhole) {
  const auto path = write("");
  fs::resize_file(path, std::uintmax_t{1} << 30);  // sparse: takes no disk space
  EXPECT_EXIT(read_huge_file_with_little_memory(path), ::testing::ExitedWithCode(0), "");
}

TEST_F(TokenFile, ErrorTextsNeverCarryTheFileContent) {
  // The second content fails as invalid UTF-8 and the other two as malformed tokens, so both kinds
  // of error text are covered.
  for (const std::string& content : {kLower + "0", kUpper + "\xFF", "x" + kMixed}) {
    const auto result = read_ipc_token(write(content));
    ASSERT_FALSE(result.ok);
    // Looking for the first 16 digits rather than all 64 also catches a text that quotes a
    // shortened token.
    EXPECT_EQ(result.text.find(kLower.substr(0, 16)), std::string::npos);
    EXPECT_EQ(result.text.find(kUpper.substr(0, 16)), std::string::npos);
    EXPECT_EQ(result.text.find(kMixed.substr(0, 16)), std::string::npos);
  }
}

// A remembered token would show up at the second read, and a remembered failure at the last one,
// after the file has come back.
TEST_F(TokenFile, EveryCallReadsTheFileAgain) {
  const auto path = write(kLower + "\n");
  EXPECT_EQ(read_ipc_token(path).text, kLower);
  write(kUpper + "\n");
  EXPECT_EQ(read_ipc_token(path).text, kUpper);
  fs::remove(path);
  EXPECT_FALSE(read_ipc_token(path).ok);
  write(kMixed);
  EXPECT_EQ(read_ipc_token(path).text, kMixed);
}

TEST_F(TokenFile, CommandHandlerAnswersOnlyTheExactName) {
  const auto path = write(kLower + "\n");
  const auto handler = make_token_command_handler(path);
  const auto reply = handler("get_ipc_token", nlohmann::json{{"ignored", true}});
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->value, kLower);
  // Near misses in case, length and leading space. No value means that the handler leaves the
  // command to others, which differs from a reply with ok set to false.
  for (const char* other : {"Get_ipc_token", "get_ipc_tokenx", "get_ipc_toke", " get_ipc_token"}) {
    EXPECT_FALSE(handler(other, nlohmann::json::object()).has_value()) << other;
  }
  // Making a handler for a missing file works; the failure comes with the call, as a reply that
  // carries the reader's error text.
  const auto failure = make_token_command_handler(path + ".missing")("get_ipc_token", {});
  ASSERT_TRUE(failure.has_value());
  EXPECT_FALSE(failure->ok);
  EXPECT_EQ(failure->value,
            "Cannot read token file " + path + ".missing: No such file or directory");
}

TEST(Utf8, ValidationFollowsTheStandard) {
  EXPECT_TRUE(is_valid_utf8(""));
  // One character each of one, two, three and four bytes.
  EXPECT_TRUE(is_valid_utf8("a\xC2\xA0\xE2\x80\xA8\xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\x80"));              // lone continuation
  // The three-byte form of "/", which fits in one byte. The next two are U+DC00 and what would be
  // U+110000, the first value past the end of Unicode.
  EXPECT_FALSE(is_valid_utf8("\xE0\x80\xAF"));      // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xB0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xF0\x9F\x98"));      // cut short
}

}  // namespace
}  // namespace velumo
