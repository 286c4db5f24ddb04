// Replacing a file on Windows, where a file that another program holds open
// cannot be replaced.
#include "platform/file_output.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/subprocess.h"

namespace nightjar {
namespace {

namespace fs = std::filesystem;

std::string contentsOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(FileOutput, AFileHeldOpenIsLeftAsItWasWithNothingBesideIt) {
  const std::string folder = testing::makeTemporaryFolder();
  const std::string path = folder + "\\music.wav";
  std::ofstream(path, std::ios::binary) << "old";
  // Held the way a player holds a file it plays: shared for reading only.
  const HANDLE held =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  EXPECT_NE(writeFileAtomically(path, "new contents", 12), "");
  CloseHandle(held);
  EXPECT_EQ(contentsOf(path), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  EXPECT_EQ(writeFileAtomically(path, "new contents", 12), "");
  EXPECT_EQ(contentsOf(path), "new contents");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace nightjar
