/*
 * Runs the reservation code against a real temporary folder and checks both the returned paths and
 * what is on disk. The tests claim a name several times, release it and claim it again, then cover
 * folders that cannot take a file and a folder where every candidate name is taken. Files get
 * known contents first, so that a replaced one would show.
 */
#include "core/download_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/download_name.h"

namespace velumo {
namespace {

namespace fs = std::filesystem;

class DownloadFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart; the folder is cleared first because an aborted run
    // leaves its files behind, and a leftover name would shift the counters.
    root_ = fs::temp_directory_path() / ("velumo-downloads-" + std::to_string(::getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  static std::string content(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path root_;
};

TEST_F(DownloadFile, ClaimsAFreeFileAndNeverOneThatIsTaken) {
  const auto folder = (root_ / "Downloads" / "nested").string();
  // mkdir's mode is reduced by the process umask, so it is cleared to see the 0755 the code asks
  // for, and put back before any check can end the test.
  const mode_t umask = ::umask(0);
  const auto first = reserve_download_file(folder, "velumo-diagnostics-2026-01-31.zip").path;
  ::umask(umask);
  EXPECT_EQ(first, folder + "/velumo-diagnostics-2026-01-31.zip");
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0) << "the missing folder is made";
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  std::ofstream(first) << "first download";

  const auto second = reserve_download_file(folder, "velumo-diagnostics-2026-01-31.zip").path;
  EXPECT_EQ(second, folder + "/velumo-diagnostics-2026-01-31 (1).zip");
  // Claimed but not yet written: a third download of the name must not share it.
  EXPECT_EQ(reserve_download_file(folder, "velumo-diagnostics-2026-01-31.zip").path,
            folder + "/velumo-diagnostics-2026-01-31 (2).zip");
  EXPECT_EQ(content(first), "first download");
  EXPECT_TRUE(fs::is_regular_file(second));
  EXPECT_EQ(fs::file_size(second), 0u);

  // A path in the suggested name stays in the folder.
  EXPECT_EQ(reserve_download_file(folder, "../../outside.txt").path, folder + "/outside.txt");
  EXPECT_EQ(reserve_download_file(folder, "").path, folder + "/download");

  release_download_file(second);
  EXPECT_FALSE(fs::exists(second));
  // The search starts at counter 0 each time: the plain name is still taken, so the freed "(1)"
  // comes next, ahead of the "(2)" in use.
  const auto again = reserve_download_file(folder, "velumo-diagnostics-2026-01-31.zip");
  EXPECT_EQ(again.path, second);
  EXPECT_EQ(again.error, "");
}

TEST_F(DownloadFile, NoPlaceMeansNoFileAndSaysWhy) {
  fs::create_directories(root_);
  // mkdir cannot turn this file into a folder, so the error comes from opening a path beneath it.
  std::ofstream(root_ / "not-a-folder") << "a file where the folder should be";
  const auto file = (root_ / "not-a-folder").string();
  const std::pair<std::string, std::string> cases[] = {
      {file, "Cannot save the download a.zip in " + file + ": Not a directory"},
      {file + "/sub", "Cannot save the download a.zip in " + file + "/sub: Not a directory"},
      // Without a folder the name alone would land in the working folder.
      {"", "Cannot save the download a.zip: there is no download folder"},
  };
  for (const auto& [folder, error] : cases) {
    const auto reserved = reserve_download_file(folder, "a.zip");
    EXPECT_EQ(reserved.path, "") << folder;
    EXPECT_EQ(reserved.error, error);
  }
  EXPECT_EQ(content(root_ / "not-a-folder"), "a file where the folder should be");
}

TEST_F(DownloadFile, GivesUpAfterItsTriesWhenEveryNameIsTaken) {
  const auto folder = root_ / "full";
  fs::create_directories(folder);
  for (int counter = 0; counter < kDownloadNameTries; ++counter) {
    // Each file holds its own counter, so "0" in report.zip below proves that the first name was
    // left alone.
    std::ofstream(folder / numbered_download_name("report.zip", counter)) << counter;
  }
  const auto reserved = reserve_download_file(folder.string(), "report.zip");
  EXPECT_EQ(reserved.path, "");
  EXPECT_EQ(reserved.error, "Cannot save the download report.zip in " + folder.string() +
                                ": the name and its numbered variants up to report (99).zip "
                                "are all taken");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
            kDownloadNameTries)
      << "no file was made or replaced";
  EXPECT_EQ(content(folder / "report.zip"), "0");

  // One name freed anywhere in the range is found again.
  fs::remove(folder / "report (57).zip");
  // Counters 0 to 56 fail as taken before 57 succeeds.
  EXPECT_EQ(reserve_download_file(folder.string(), "report.zip").path,
            (folder / "report (57).zip").string());
}

}  // namespace
}  // namespace velumo
