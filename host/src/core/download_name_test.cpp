#include "core/download_name.h"

#include <gtest/gtest.h>

namespace velumo {
namespace {

TEST(DownloadName, SuggestedNamesBecomeOneSafeFileName) {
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

TEST(DownloadName, CounterGoesBeforeTheExtension) {
  EXPECT_EQ(numbered_download_name("report.zip", 0), "report.zip");
  EXPECT_EQ(numbered_download_name("report.zip", 1), "report (1).zip");
  EXPECT_EQ(numbered_download_name("report.zip", 12), "report (12).zip");
  EXPECT_EQ(numbered_download_name("backup.tar.gz", 2), "backup (2).tar.gz");
  EXPECT_EQ(numbered_download_name("v1.2.json", 1), "v1.2 (1).json");
  EXPECT_EQ(numbered_download_name("README", 3), "README (3)");
}

}  // namespace
}  // namespace velumo
