// The command line end to end: the binary run on small fixtures, its exact standard
// output and exit status for every way the run can stop early, with the system's reason
// after a file that cannot be opened or read.
#include <string>
#include <vector>

#include "TestSupport.h"

using testsupport::RunTrelvin;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const char kBody[] = "bgnsite\nname hip\nxfm 0 0 0 0 0 0\nendsite\n";

// One run: a label printed when a check fails, the arguments after the program name, the whole
// expected standard output with '@' for the run folder, and the exit status.
struct CliCase {
  const char *what;
  std::vector<std::string> args;
  std::string expected;
  int status;
};

TEST(Cli, StopsEarlyWithExactMessages) {
  // In these messages the "File:" line gives only the base name ('gone.bod' for 'sub/gone.bod'),
  // the next line gives the argument as typed, and the Reason line gives the resolved path, so
  // './gone.cap' shows as '@/gone.cap'. Read errors name the file without its extension ('dir').
  // Usage and open failures exit 0. Read errors and counted failed takes exit 1.
  const CliCase cases[] = {
      {"no arguments", {}, "Usage: trelvin old.bod new.bod file.cap [more.cap ...]\n", 0},
      {"one argument",
       {"old.bod"},
       "Usage: trelvin old.bod new.bod file.cap [more.cap ...]\n",
       0},
      {"two arguments",
       {"old.bod", "new.bod"},
       "Usage: trelvin old.bod new.bod file.cap [more.cap ...]\n",
       0},
      {"missing old body",
       {"gone.bod", "missing.bod", "missing.cap"},
       "File:\tCould not open the file 'gone.bod'.\n"
       "Could not open the old body file 'gone.bod'.\n"
       "Reason:\t@/gone.bod: No such file or directory\n",
       0},
      {"missing new body",
       {"old.bod", "sub/gone.bod", "missing.cap"},
       "File:\tCould not open the file 'gone.bod'.\n"
       "Could not open the new body file 'sub/gone.bod'.\n"
       "Reason:\t@/sub/gone.bod: No such file or directory\n",
       0},
      {"missing capture file",
       {"old.bod", "new.bod", "./gone.cap"},
       "File:\tCould not open the file 'gone.cap'.\n"
       "Could not open the capture file './gone.cap'.\n"
       "Reason:\t@/gone.cap: No such file or directory\n",
       0},
      {"capture file without a filename line",
       {"old.bod", "new.bod", "empty.cap"},
       "Could not open the old Move file ''.\nCould not open the new Move file ''.\n",
       0},
      {"every further argument is a capture file of its own",
       {"old.bod", "new.bod", "empty.cap", "more", "dir.cap"},
       "empty.cap:\n"
       "Could not open the old Move file ''.\nCould not open the new Move file ''.\n"
       "more:\n"
       "File:\tCould not open the file 'more'.\n"
       "Could not open the capture file 'more'.\n"
       "Reason:\t@/more: No such file or directory\n"
       "dir.cap:\n"
       "File I/O:\tAn error occured while reading line 1 of the file 'dir'.\n"
       "Reason:\t@/dir.cap: Is a directory\n" +
           testsupport::TakesLine({.failed = 3}),
       1},
      {"several capture files, a body missing: said once, every take failed",
       {"gone.bod", "new.bod", "empty.cap", "more"},
       "File:\tCould not open the file 'gone.bod'.\n"
       "Could not open the old body file 'gone.bod'.\n"
       "Reason:\t@/gone.bod: No such file or directory\n" +
           testsupport::TakesLine({.failed = 2}),
       1},
      {"read error in the old body",
       {"dir.bod", "new.bod", "empty.cap"},
       "File I/O:\tAn error occured while reading line 1 of the file 'dir'.\n"
       "Reason:\t@/dir.bod: Is a directory\n",
       1},
      {"read error in the new body",
       {"old.bod", "dir.bod", "empty.cap"},
       "File I/O:\tAn error occured while reading line 1 of the file 'dir'.\n"
       "Reason:\t@/dir.bod: Is a directory\n",
       1},
      {"read error in the capture file",
       {"old.bod", "new.bod", "dir.cap"},
       "File I/O:\tAn error occured while reading line 1 of the file 'dir'.\n"
       "Reason:\t@/dir.cap: Is a directory\n",
       1},
  };
  // Each case gets a fresh folder, so no run sees files an earlier one left behind.
  for (const CliCase &c : cases) {
    TempDir dir;
    WriteFile(dir / "old.bod", kBody);
    WriteFile(dir / "new.bod", kBody);
    // An empty capture has no filename line, which is why both Move file names come out as ''.
    WriteFile(dir / "empty.cap", "");
    // Directories named like a body and a capture open as streams but fail at the first read,
    // which gives the "Is a directory" reasons.
    std::filesystem::create_directory(dir / "dir.bod");
    std::filesystem::create_directory(dir / "dir.cap");
    // The arguments are relative, so they resolve inside dir.path, the folder the run works in.
    testsupport::RunResult r = RunTrelvin(dir.path, c.args);
    // '@' stands for the folder the run works in, as the reason lines give it.
    EXPECT_EQ(r.out, testsupport::InFolder(c.expected, dir.path)) << c.what;
    // Every message, reasons included, goes to standard output; standard error stays empty.
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
  }
}

}  // namespace

namespace {

// --help and --version (or -h, -V) print what they say on standard output, exit 0 and
// touch no file; the version is the project's.
TEST(Cli, HelpAndVersion) {
  for (const char *word : {"--help", "-h"}) {
    TempDir dir;
    testsupport::RunResult r = RunTrelvin(dir.path, {word});
    EXPECT_EQ(r.status, 0) << word;
    // An rfind at position 0 returns 0 only when the output starts with the usage line. The rest
    // of the help text may say anything.
    EXPECT_EQ(r.out.rfind("Usage: trelvin old.bod new.bod file.cap [more.cap ...]\n", 0),
              0u)
        << word;
    // The help is only required to mention the manual page somewhere.
    EXPECT_NE(r.out.find("man trelvin"), std::string::npos) << word;
    EXPECT_EQ(r.err, "") << word;
  }
  for (const char *word : {"--version", "-V"}) {
    TempDir dir;
    // File arguments follow the flag, and none of them exists here. Output that is exactly the
    // version line shows the flag wins and no file is opened.
    testsupport::RunResult r =
        RunTrelvin(dir.path, {word, "old.bod", "new.bod", "walk.cap"});
    EXPECT_EQ(r.status, 0) << word;
    // TRELVIN_VERSION is the macro the test is built with, so the printed version must match the
    // one compiled in.
    EXPECT_EQ(r.out, std::string("trelvin ") + TRELVIN_VERSION + "\n") << word;
  }
}

}  // namespace
