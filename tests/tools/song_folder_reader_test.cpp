// The song folder on disk: files and folders that cannot be read, links that
// lead nowhere or in circles, and text the TOML parser must not be given.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "tests/tools/song_source_fixture.h"
#include "tools/song_compiler/key_depth.h"

namespace nightjar::song {
namespace {

namespace fs = std::filesystem;

// The fixture song written to a folder of its own, removed afterwards.
class SongFolderOnDisk {
 public:
  // Builds a fresh temporary folder holding the fixture song, so each case damages its own copy
  // and no fault carries over to the next case.
  SongFolderOnDisk() {
    std::string pattern = (fs::temp_directory_path() / "nightjar-song-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX inside the buffer itself, which is why the string's own
    // writable data is passed and then copied into root_. It returns null on failure, and the test
    // throws rather than carry on without a folder.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    root_ = pattern;
    const SongFixture fixture;
    write("song.toml", fixture.song);
    write("lead.toml", fixture.lead);
    // This holds the same one-line text that MemorySourceFiles gives silent.toml, so both sources
    // describe the same song.
    write("silent.toml", "[settings]\n");
    // The folder is made before p.toml is written, because an ofstream does not create missing
    // parent folders.
    fs::create_directory(root_ / "patterns");
    write("patterns/p.toml", fixture.patterns);
  }
  // Permissions are restored before removal. A folder left with no permissions cannot be listed,
  // so remove_all would leave it behind.
  ~SongFolderOnDisk() {
    // Give back what a case took away, so that everything can be removed.
    std::error_code error;
    // The error_code overload keeps the destructor from throwing when a case has replaced one of
    // these paths with a looping link or a plain file.
    for (const fs::path& path : {root_ / "lead.toml", root_ / "patterns"}) {
      fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(root_, error);
  }
  // A copy would make two destructors remove the same folder.
  SongFolderOnDisk(const SongFolderOnDisk&) = delete;
  SongFolderOnDisk& operator=(const SongFolderOnDisk&) = delete;

  // The stream opens in binary mode, so the text reaches disk byte for byte. The temporary stream
  // closes at the end of the statement, so the file is complete before anything reads it.
  void write(const std::string& path, const std::string& text) const {
    std::ofstream(root_ / path, std::ios::binary) << text;
  }
  // Puts a link at `path`, in place of whatever was there.
  void link(const std::string& path, const std::string& target) const {
    // create_symlink fails if the path already exists, so the old entry goes first. The target is
    // stored as given: "loop.toml" placed at patterns/loop.toml resolves beside the link, back to
    // itself.
    fs::remove_all(root_ / path);
    fs::create_symlink(target, root_ / path);
  }
  void replaceWithFolder(const std::string& path) const {
    fs::remove_all(root_ / path);
    fs::create_directory(root_ / path);
  }
  void replaceWithFile(const std::string& path) const {
    fs::remove_all(root_ / path);
    write(path, "");
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// One damaged-folder case: what labels failures, make damages a fresh folder, and expected is
// matched as a prefix.
struct FolderFault {
  const char* what;
  std::function<void(const SongFolderOnDisk&)> make;
  std::string expected;  // the start of one error line
};

TEST(SongFolderReader, SaysWhyAFileOrFolderCannotBeRead) {
  // One byte over the limit. The expected line spells out 1048577 and 1048576, so it passes only
  // while kLargestSourceFile is 1048576.
  const std::string tooLarge(kLargestSourceFile + 1, '#');
  const FolderFault faults[] = {
      {"a pattern file that links to itself",
       [](const auto& folder) { folder.link("patterns/loop.toml", "loop.toml"); },
       "patterns/loop.toml:1: the file cannot be read: Too many levels of symbolic links"},
      {"a patch that links to itself", [](const auto& folder) { folder.link("lead.toml", "lead.toml"); },
       "lead.toml:1: the file cannot be read: Too many levels of symbolic links"},
      {"a pattern folder that links to itself", [](const auto& folder) { folder.link("patterns", "patterns"); },
       "patterns: the folder cannot be read: Too many levels of symbolic links"},
      {"a pattern folder that is a file", [](const auto& folder) { folder.replaceWithFile("patterns"); },
       "patterns: the folder cannot be read: Not a directory"},
      {"a patch that is a folder", [](const auto& folder) { folder.replaceWithFolder("lead.toml"); },
       "lead.toml:1: this is a folder, not a file"},
      {"a pattern file larger than any song needs",
       [&tooLarge](const auto& folder) { folder.write("patterns/huge.toml", tooLarge); },
       "patterns/huge.toml:1: the file holds 1048577 bytes, more than the 1048576 a song file may hold"},
  };
  for (const FolderFault& fault : faults) {
    SongFolderOnDisk folder;
    fault.make(folder);
    const CompileOutcome outcome = compileFixture(DiskSourceFiles(folder.root().string()));
    EXPECT_FALSE(outcome.tables) << fault.what;
    // A line matches when it starts with the expected text, so extra detail after that text still
    // passes. Any error line may match, not only the first.
    const bool found = std::any_of(outcome.errors.begin(), outcome.errors.end(), [&](const std::string& line) {
      return line.compare(0, fault.expected.size(), fault.expected) == 0;
    });
    // All error lines are joined, so a failure shows everything the compiler reported.
    std::string errors;
    for (const std::string& line : outcome.errors) errors += line + "\n";
    EXPECT_TRUE(found) << fault.what << ": expected " << fault.expected << "\ngot:\n" << errors;
  }
}

// Permissions bind no one but an ordinary user.
TEST(SongFolderReader, SaysWhichFileAndFolderItMayNotRead) {
  // Root bypasses permission bits, so the reads would succeed and the checks below would fail.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  SongFolderOnDisk folder;
  fs::permissions(folder.root() / "lead.toml", fs::perms::none);
  fs::permissions(folder.root() / "patterns", fs::perms::none);
  const CompileOutcome outcome = compileFixture(DiskSourceFiles(folder.root().string()));
  // ASSERT stops the test before errors[0] and errors[1] are indexed on a shorter list.
  ASSERT_GE(outcome.errors.size(), 2u);
  // The order is checked as well: the patch error must come before the pattern folder error.
  EXPECT_EQ(outcome.errors[0], "lead.toml:1: the file cannot be read: Permission denied");
  EXPECT_EQ(outcome.errors[1], "patterns: the folder cannot be read: Permission denied");
}

TEST(SongFolderReader, ReadsTheFixtureSongFromDisk) {
  SongFolderOnDisk folder;
  // A link to nothing, as editors leave beside a file they hold open.
  fs::create_symlink("nobody@host.4711", folder.root() / "patterns" / ".#p.toml");
  const CompileOutcome outcome = compileFixture(DiskSourceFiles(folder.root().string()));
  EXPECT_TRUE(outcome.tables);
  // The message after << is built only when the check fails, that is, when errors is not empty, so
  // front() is safe here.
  EXPECT_TRUE(outcome.errors.empty()) << outcome.errors.front();
}

TEST(SongFolderReader, RefusesAKeyTooDeepForTheParserBeforeParsing) {
  std::string deepKey = "a";
  // "a" plus 1,000,000 copies of ".a" gives 1,000,001 parts, far past the 16 the message names.
  for (int level = 0; level < 1000000; ++level) deepKey += ".a";
  // Both a dotted key and a table header must be refused.
  for (const std::string& line : {deepKey + " = 1\n", "[" + deepKey + "]\n"}) {
    SongFixture fixture;
    fixture.lead = "[settings]\n\n" + line;
    const CompileOutcome outcome = compileFixture(fixture.files());
    ASSERT_FALSE(outcome.errors.empty());
    EXPECT_EQ(outcome.errors.front(), "lead.toml:3: a key of more than 16 dotted parts");
  }
}

TEST(SongFolderReader, CountsKeyPartsOutsideStringsAndComments) {
  // With three parts allowed, four is the first depth reported.
  constexpr int kMostParts = 3;
  const struct {
    const char* text;
    // The 1-based line of the first too-deep key, or nullopt when none is found.
    std::optional<int> deepLine;
  } cases[] = {
      {"a.b.c = 1", std::nullopt},
      {"a.b.c.d = 1", 1},
      {"x = 1\n[a . b . \"c\" . 'd']", 2},
      {"x = { y = 1, a.b.c.d = 2 }", 1},
      {"s = \"a.b.c.d.e\"", std::nullopt},
      {"s = \"a\\\".b.c.d.e\"", std::nullopt},
      {"s = 'a\\'.b.c.d", 1},  // a literal string ends at its first quote
      {"# a.b.c.d.e", std::nullopt},
      {"v = [1.5, 2.5, 3.5, 4.5]", std::nullopt},
      {"s = '''\n.....\n'''\nt.u.v.w = 1", 4},
      {"s = \"\"\"\nq.r.s.t\"\"\"\"\"\na.b.c.d = 1", 3},
      {"s = \"unclosed.\na.b.c.d = 1", 2},
  };
  for (const auto& entry : cases) {
    // Each text is a separate check, and the text is printed when its line does not match.
    EXPECT_EQ(lineOfKeyDeeperThan(entry.text, kMostParts), entry.deepLine) << entry.text;
  }
}

}  // namespace
}  // namespace nightjar::song
