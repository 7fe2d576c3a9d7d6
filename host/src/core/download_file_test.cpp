#include "core/download_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace velumo {
namespace {

namespace fs = std::filesystem;

class DownloadFile : public ::testing::Test {
 protected:
  void SetUp() override {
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
  const mode_t umask = ::umask(0);
  const auto first = reserve_download_file(folder, "velumo-diagnostics-2026-01-31.zip");
  ::umask(umask);
  EXPECT_EQ(first, folder + "/velumo-diagnostics-2026-01-31.zip");
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0) << "the missing folder is made";
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  std::ofstream(first) << "first download";

  const auto second = reserve_download_file(folder, "velumo-diagnostics-2026-01-31.zip");
  EXPECT_EQ(second, folder + "/velumo-diagnostics-2026-01-31 (1).zip");
  // Claimed but not yet written: a third download of the name must not share it.
  EXPECT_EQ(reserve_download_file(folder, "velumo-diagnostics-2026-01-31.zip"),
            folder + "/velumo-diagnostics-2026-01-31 (2).zip");
  EXPECT_EQ(content(first), "first download");
  EXPECT_TRUE(fs::is_regular_file(second));
  EXPECT_EQ(fs::file_size(second), 0u);

  // A path in the suggested name stays in the folder.
  EXPECT_EQ(reserve_download_file(folder, "../../outside.txt"), folder + "/outside.txt");
  EXPECT_EQ(reserve_download_file(folder, ""), folder + "/download");

  release_download_file(second);
  EXPECT_FALSE(fs::exists(second));
  EXPECT_EQ(reserve_download_file(folder, "velumo-diagnostics-2026-01-31.zip"), second);
}

TEST_F(DownloadFile, NoPlaceMeansNoFile) {
  fs::create_directories(root_);
  std::ofstream(root_ / "not-a-folder") << "a file where the folder should be";
  EXPECT_EQ(reserve_download_file((root_ / "not-a-folder").string(), "a.zip"), "");
  EXPECT_EQ(reserve_download_file((root_ / "not-a-folder" / "sub").string(), "a.zip"), "");
  EXPECT_EQ(content(root_ / "not-a-folder"), "a file where the folder should be");
  // Without a folder the name alone would land in the working folder.
  EXPECT_EQ(reserve_download_file("", "a.zip"), "");
}

}  // namespace
}  // namespace velumo
