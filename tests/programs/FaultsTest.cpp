// Faults end to end: inputs that cannot be read, moves the file system refuses, and a
// motion file that is a link. Each case checks the message, the exit status, and that
// the recording is back under its own name byte for byte. Permission cases run the tool
// as an unprivileged user, since root reads and writes whatever it likes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TakeFiles.h"
#include "TestSupport.h"

using takefiles::Entry;
using takefiles::Input;
using takefiles::Site;
using takefiles::WriteTake;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::RunTrelvin;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const std::string kBody = Site("hip", "0 0 0 0 0 0");
const std::string kCapture = Input("walk.dat") + Entry("hip", 1, 2, {"xpos", "zrot"});
const char kMotion[] = "1.25 10\n-3 20\n";
const char kConverted[] = " 1.25\t 10.00\t\n-3.00\t 20.00\t\n";

// A scratch directory with both bodies, the capture file and the recording, open to
// every user.
void Fill(const TempDir &dir) {
  WriteTake(dir.path, {kBody, kBody, kCapture, "walk.dat", kMotion});
  chmod(dir.path.c_str(), 0777);
}

const std::vector<std::string> kArgs = {"old.bod", "new.bod", "walk.cap"};

// Runs as the user nobody; false (with the reason printed) when that cannot be done.
bool CanRunUnprivileged(std::string *why) {
  if (geteuid() != 0) {
    *why = "not root: cannot switch to an unprivileged user";
    return false;
  }
  if (system("setpriv --reuid=65534 --regid=65534 --clear-groups true >/dev/null 2>&1") !=
      0) {
    *why = "setpriv cannot switch to uid 65534";
    return false;
  }
  return true;
}

RunOptions Unprivileged() {
  RunOptions options;
  options.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  return options;
}

TEST(Faults, UnreadableInputsAsAnUnprivilegedUser) {
  std::string why;
  if (!CanRunUnprivileged(&why)) GTEST_SKIP() << why;
  struct Case {
    const char *what;
    const char *locked;  // made mode 000
    std::string expected;
    const char *reasonPath;  // the path the reason line names
  } cases[] = {
      {"old body", "old.bod",
       "File:\tCould not open the file 'old.bod'.\n"
       "Could not open the old body file 'old.bod'.\n",
       "old.bod"},
      {"new body", "new.bod",
       "File:\tCould not open the file 'new.bod'.\n"
       "Could not open the new body file 'new.bod'.\n",
       "new.bod"},
      {"capture file", "walk.cap",
       "File:\tCould not open the file 'walk.cap'.\n"
       "Could not open the capture file 'walk.cap'.\n",
       "walk.cap"},
      {"motion file", "walk.dat",
       "File:\tCould not open the file ',walk.dat'.\n"
       "Could not open the old Move file ',walk.dat'.\n",
       "walk.dat"},
  };
  for (const Case &c : cases) {
    TempDir dir;
    Fill(dir);
    chmod((dir / c.locked).c_str(), 0);
    RunResult r = RunTrelvin(dir.path, kArgs, Unprivileged());
    EXPECT_EQ(r.out, c.expected + testsupport::ReasonLine(dir.path, c.reasonPath,
                                                          "Permission denied"))
        << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(ReadFile(dir / "walk.dat"), kMotion) << c.what;
    EXPECT_FALSE(Exists(dir / ",walk.dat")) << c.what;
    EXPECT_EQ(testsupport::Partials(dir.path), std::vector<std::string>{}) << c.what;
  }
}

TEST(Faults, ReadOnlyDirectoryRefusesTheMove) {
  std::string why;
  if (!CanRunUnprivileged(&why)) GTEST_SKIP() << why;
  TempDir dir;
  Fill(dir);
  std::filesystem::create_directory(dir / "takes");
  WriteFile(dir / "takes/walk.dat", kMotion);
  WriteFile(dir / "walk.cap",
            std::string(kCapture).replace(std::string(kCapture).find("walk.dat"), 8,
                                          "takes/walk.dat"));
  chmod((dir / "takes").c_str(), 0555);
  RunResult r = RunTrelvin(dir.path, kArgs, Unprivileged());
  EXPECT_EQ(r.out,
            "File:\tCould not move the file 'takes/walk.dat' to 'takes/,walk.dat'.\n" +
                testsupport::ReasonLine(dir.path, "takes/walk.dat", "Permission denied") +
                "Could not open the old Move file 'takes/,walk.dat'.\n"
                "Could not open the new Move file 'takes/walk.dat'.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir / "takes/walk.dat"), kMotion);
}

TEST(Faults, ReadErrorInEachReaderLeavesTheRecordingAlone) {
  // A directory opens as a stream and fails at its first read.
  struct Case {
    const char *what;
    std::vector<std::string> args;
    std::string expected;
    const char *reasonPath;
  } cases[] = {
      {"old body",
       {"dir.bod", "new.bod", "walk.cap"},
       "File I/O:\tAn error occured while reading line 1 of the file 'dir'.\n",
       "dir.bod"},
      {"new body",
       {"old.bod", "dir.bod", "walk.cap"},
       "File I/O:\tAn error occured while reading line 1 of the file 'dir'.\n",
       "dir.bod"},
      {"capture file",
       {"old.bod", "new.bod", "dir.cap"},
       "File I/O:\tAn error occured while reading line 1 of the file 'dir'.\n",
       "dir.cap"},
  };
  for (const Case &c : cases) {
    TempDir dir;
    Fill(dir);
    std::filesystem::create_directory(dir / "dir.bod");
    std::filesystem::create_directory(dir / "dir.cap");
    RunResult r = RunTrelvin(dir.path, c.args);
    EXPECT_EQ(r.out, c.expected + testsupport::ReasonLine(dir.path, c.reasonPath,
                                                          "Is a directory"))
        << c.what;
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(ReadFile(dir / "walk.dat"), kMotion) << c.what;
    EXPECT_FALSE(Exists(dir / ",walk.dat")) << c.what;
  }
}

TEST(Faults, MotionFileThatIsALinkKeepsItsTarget) {
  TempDir dir;
  Fill(dir);
  std::filesystem::create_directory(dir / "archive");
  std::filesystem::rename(dir / "walk.dat", dir / "archive/take1.dat");
  ASSERT_EQ(symlink("archive/take1.dat", (dir / "walk.dat").c_str()), 0);
  RunResult r = RunTrelvin(dir.path, kArgs);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir / "archive/take1.dat"), kMotion);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / ",walk.dat"));
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "walk.dat"));
  EXPECT_EQ(ReadFile(dir / "walk.dat"), kConverted);
}

TEST(Faults, FullDiskOnALargerTakePutsTheRecordingBack) {
  TempDir dir;
  Fill(dir);
  std::string motion;
  for (int row = 0; row < 50000; row++) motion += "1.25 10\n";
  WriteFile(dir / "walk.dat", motion);
  RunOptions options;
  options.fileSizeLimit = 100000;  // well past the messages, well short of the output
  RunResult r = RunTrelvin(dir.path, kArgs, options);
  EXPECT_EQ(r.out, "File I/O:\tAn error occured while writing the file 'walk.dat'.\n" +
                       testsupport::ReasonLine(dir.path, "walk.dat", "File too large"));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(ReadFile(dir / "walk.dat") == motion);
  EXPECT_FALSE(Exists(dir / ",walk.dat"));
  EXPECT_EQ(testsupport::Partials(dir.path), std::vector<std::string>{});
}

// With the descriptors for the capture file and the moved-aside recording in use, an
// open-file limit of five leaves none for the output. Its warning names the motion file
// the output is written as, and the recording goes back under its own name.
TEST(Faults, OutputThatCannotBeOpenedIsWarnedAboutByTheMotionFilesName) {
  TempDir dir;
  Fill(dir);
  RunOptions options;
  options.openFileLimit = 5;
  RunResult r = RunTrelvin(dir.path, kArgs, options);
  EXPECT_EQ(r.out,
            "File:\tCould not open the file 'walk.dat'.\n"
            "Could not open the new Move file 'walk.dat'.\n" +
                testsupport::ReasonLine(dir.path, "walk.dat", "Too many open files"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir / "walk.dat"), kMotion);
  EXPECT_FALSE(Exists(dir / ",walk.dat"));
  EXPECT_EQ(testsupport::Partials(dir.path), std::vector<std::string>{});
}

}  // namespace

namespace {

// A file system of `kib` KiB and `inodes` inodes mounted on `dir` (root only); unmounted
// when it goes. `mounted` says whether it could be.
struct SmallFileSystem {
  std::string dir;
  bool mounted = false;
  SmallFileSystem(const std::string &where, int kib, int inodes) : dir(where) {
    const std::string command = "mount -t tmpfs -o size=" + std::to_string(kib) +
                                "k,nr_inodes=" + std::to_string(inodes) + " tmpfs '" +
                                dir + "' 2>/dev/null";
    mounted = geteuid() == 0 && std::system(command.c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted) std::system(("umount '" + dir + "'").c_str());
  }
};

// A full disk ends the run with status 1 and the take as it was, whether the file
// system runs out of inodes (the output cannot be made) or of blocks (it cannot be
// written): one condition, one status.
TEST(Faults, AFullDiskFailsAlikeOutOfInodesOrBlocks) {
  std::string rows;
  for (int k = 0; k < 6000; k++) rows += "1 2\n";
  struct Case {
    const char *what;
    int kib, inodes;
    std::string out;
  } cases[] = {
      {"out of inodes", 1024, 6,
       "File:\tCould not open the file 'walk.dat'.\n"
       "Could not open the new Move file 'walk.dat'.\n"
       "Reason:\t@/walk.dat: No space left on device\n"},
      {"out of blocks", 64, 100,
       "File I/O:\tAn error occured while writing the file 'walk.dat'.\n"
       "Reason:\t@/walk.dat: No space left on device\n"},
  };
  for (const Case &c : cases) {
    TempDir dir;
    SmallFileSystem disk(dir.path, c.kib, c.inodes);
    if (!disk.mounted) GTEST_SKIP() << "needs root and a tmpfs mount, to fill a disk";
    // The take fills the file system's inodes: its folder, the four files.
    WriteTake(dir.path, {kBody, kBody, kCapture, "walk.dat", rows});
    RunResult r = RunTrelvin(dir.path, kArgs);
    EXPECT_EQ(r.out, testsupport::InFolder(c.out, dir.path)) << c.what;
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(ReadFile(dir / "walk.dat"), rows) << c.what;
    EXPECT_FALSE(Exists(dir / ",walk.dat")) << c.what;
  }
}

}  // namespace
