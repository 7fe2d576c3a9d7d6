/*
 * Checks the two halves of naming a download: cleaning a suggested name to one path component
 * within the byte limit, then placing a counter in it. The long names are built so that the limit
 * falls at chosen bytes in or next to a character, and each of those results also goes through the
 * UTF-8 check.
 */
#include "core/download_name.h"

#include <gtest/gtest.h>

#include "core/ipc_token.h"

namespace velumo {
namespace {

TEST(DownloadName, SuggestedNamesBecomeOneSafeFileName) {
  // In "../../.bashrc" the path goes first and the leading dot after it; "folder/" has nothing
  // after its slash and falls back to "download".
  const std::pair<std::string, std::string> cases[] = {
      {"velumo-diagnostics-2026-01-31.zip", "velumo-diagnostics-2026-01-31.zip"},
      {"relatório final.pdf", "relatório final.pdf"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"a\\b\\c.txt", "c.txt"},
      {"folder/", "download"},
      {"", "download"},
      {".", "download"},
      {"..", "download"},
      {"line\nbreak\t.txt", "linebreak.txt"},
      {"  spaced  ", "spaced"},
      {std::string(300, 'x'), std::string(200, 'x')},
  };
  for (const auto& [suggested, expected] : cases) {
    EXPECT_EQ(safe_download_name(suggested), expected) << suggested;
  }
}

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(DownloadName, LongNamesAreCutBetweenCharacters) {
  // In the run of four-byte characters, index 200 is the last byte of the fiftieth, which starts
  // at 197; the cut moves back there and keeps 1 + 49 * 4 = 197 bytes.
  const std::string e_acute = "\xC3\xA9", euro = "\xE2\x82\xAC", ghost = "\xF0\x9F\x91\xBB";
  const struct {
    const char* what;
    std::string suggested;
    std::string expected;
  } cases[] = {
      {"two-byte character across the limit", std::string(199, 'x') + e_acute + "tail.zip",
       std::string(199, 'x')},
      {"two-byte character ending at the limit", std::string(198, 'x') + e_acute + "tail.zip",
       std::string(198, 'x') + e_acute},
      {"three-byte character across the limit", std::string(198, 'x') + euro + "tail.zip",
       std::string(198, 'x')},
      {"four-byte character across the limit", std::string(197, 'x') + ghost + "tail.zip",
       std::string(197, 'x')},
      {"a run of four-byte characters", "x" + repeat(ghost, 60), "x" + repeat(ghost, 49)},
      {"no trailing space after the cut", std::string(199, 'x') + " " + euro, std::string(199, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto name = safe_download_name(c.suggested);
    EXPECT_EQ(name, c.expected);
    EXPECT_LE(name.size(), kMaxDownloadNameBytes);
    EXPECT_TRUE(is_valid_utf8(name));
  }
}

TEST(DownloadName, CounterGoesBeforeTheExtension) {
  EXPECT_EQ(numbered_download_name("report.zip", 0), "report.zip");
  EXPECT_EQ(numbered_download_name("report.zip", 1), "report (1).zip");
  EXPECT_EQ(numbered_download_name("report.zip", 12), "report (12).zip");
  EXPECT_EQ(numbered_download_name("backup.tar.gz", 2), "backup (2).tar.gz");
  // "v1.2.json" splits only at the last dot, since the part before it ends in ".2", not ".tar".
  EXPECT_EQ(numbered_download_name("v1.2.json", 1), "v1.2 (1).json");
  EXPECT_EQ(numbered_download_name("README", 3), "README (3)");
}

}  // namespace
}  // namespace velumo
