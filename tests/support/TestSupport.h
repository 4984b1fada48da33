// Shared helpers for the tests: a scratch directory, small file helpers, capturing what
// a function prints on standard output, and running the trelvin binary.
#ifndef TRELVIN_TESTSUPPORT_H
#define TRELVIN_TESTSUPPORT_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FileText.h"
#include "FloatBits.h"

namespace testsupport {

// A float's bit pattern, and the float shown with it.
using floatbits::Bits;

inline std::string Show(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g (0x%08x)", value, Bits(value));
  return text;
}

// Equal bit patterns (so +0 and -0 differ); any two NaNs count as equal.
inline ::testing::AssertionResult SameBits(const char *actualText,
                                           const char *expectedText, float actual,
                                           float expected) {
  if (Bits(actual) == Bits(expected) || (std::isnan(actual) && std::isnan(expected))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << actualText << " is " << Show(actual) << ", "
                                       << expectedText << " is " << Show(expected);
}

#define EXPECT_SAME_BITS(actual, expected) \
  EXPECT_PRED_FORMAT2(testsupport::SameBits, actual, expected)

// A fresh directory under the system's temporary directory, removed with everything in
// it when the value goes out of scope.
struct TempDir {
  std::string path;
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "trelvin-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    char *made = mkdtemp(buffer.data());
    if (made == nullptr) {
      ADD_FAILURE() << "mkdtemp failed";
      return;
    }
    path = made;
  }
  ~TempDir() {
    std::error_code ignored;
    // Permission tests may leave read-only directories behind.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  std::string operator/(const std::string &name) const { return path + "/" + name; }
};

using filetext::ReadFile;
using filetext::WriteFile;

// The line trelvin prints after a failure on `relative` (a path in `dir`) with the
// system's `reason`: "Reason:<TAB>/absolute/dir/relative: reason".
inline std::string ReasonLine(const std::string &dir, const std::string &relative,
                              const std::string &reason) {
  return "Reason:\t" + std::filesystem::canonical(dir).string() + "/" + relative + ": " +
         reason + "\n";
}

// `text` with every '@' replaced by the absolute path of `dir`, as reason lines give it.
inline std::string InFolder(std::string text, const std::string &dir) {
  const std::string absolute = std::filesystem::canonical(dir).string();
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at))
    text.replace(at, 1, absolute);
  return text;
}

// A stream holding `text`, at its start (an anonymous temporary file); null when none
// can be made. The caller closes it.
inline FILE *StreamOf(const std::string &text) {
  FILE *stream = std::tmpfile();
  if (stream == nullptr) return nullptr;
  std::fwrite(text.data(), 1, text.size(), stream);
  std::rewind(stream);
  return stream;
}

// What `stream` holds, from its start; the stream's own buffer is flushed first.
inline std::string ReadStream(FILE *stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
    text.append(buffer, got);
  return text;
}

inline bool Exists(const std::string &path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

// The run outputs in `dir`: hidden files whose names start with ".,", which is where a
// run writes before its output takes the motion file's name.
inline std::vector<std::string> Partials(const std::string &dir) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (const auto &entry : std::filesystem::directory_iterator(dir, ignored)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(".,", 0) == 0) found.push_back(name);
  }
  return found;
}

// `text` with the unique part of each run output's name (".,walk.dat.trelvin-K3x9Qa")
// shown as '*' (".,walk.dat.trelvin-*"), so that messages naming one can be compared.
inline std::string HideUnique(const std::string &text) {
  std::string result = text;
  for (size_t start = result.find(".,"); start != std::string::npos;
       start = result.find(".,", start + 2)) {
    const size_t quote = result.find('\'', start);
    if (quote == std::string::npos || quote < start + 17 ||
        result.compare(quote - 14, 8, "trelvin-") != 0)
      continue;
    bool unique = true;
    for (size_t k = quote - 6; k < quote; k++) {
      unique = unique && std::isalnum(static_cast<unsigned char>(result[k]));
    }
    if (unique) result.replace(quote - 6, 6, "*");
  }
  return result;
}

// Captures what the calls between Start and Stop print on standard output (stdio and
// the file descriptor alike).
struct StdoutCapture {
  int saved = -1;
  std::FILE *file = nullptr;
  void Start() {
    std::fflush(stdout);
    file = std::tmpfile();
    saved = dup(STDOUT_FILENO);
    dup2(fileno(file), STDOUT_FILENO);
  }
  std::string Stop() {
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string text;
    std::rewind(file);
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      text.append(buffer, got);
    std::fclose(file);
    return text;
  }
};

struct RunResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status, or -1 when the process did not exit normally
};

struct RunOptions {
  std::string binary = TRELVIN_BIN;  // the program to run
  std::vector<std::string> prefix;   // words put before the binary (e.g. setpriv ...)
  long fileSizeLimit = -1;           // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored
  bool killAtFileSizeLimit = false;  // leave SIGXFSZ as it is: the run dies at the limit
  long openFileLimit = -1;           // RLIMIT_NOFILE; the run starts with 0, 1 and 2 open
  unsigned timeoutSeconds = 60;      // the run is killed (status -1) after this
  long addressSpaceLimit = -1;       // RLIMIT_AS in bytes
};

// In a cross build the programs run under the emulator that runs the tests
// (TRELVIN_EMULATOR: its words separated by blanks), which then comes right before them.
inline std::vector<std::string> EmulatorWords() {
  std::vector<std::string> words;
#ifdef TRELVIN_EMULATOR
  std::istringstream text(TRELVIN_EMULATOR);
  for (std::string word; text >> word;) words.push_back(word);
#endif
  return words;
}

// The words of $TRELVIN_TEST_WRAPPER, separated by blanks: a program that tests which
// start the binary themselves run it under (.ci/run sets valgrind there).
inline std::vector<std::string> WrapperWords() {
  std::vector<std::string> words;
  const char *wrapper = std::getenv("TRELVIN_TEST_WRAPPER");
  std::istringstream text(wrapper != nullptr ? wrapper : "");
  for (std::string word; text >> word;) words.push_back(word);
  return words;
}

// The words that start `binary` in a test: the wrapper ($TRELVIN_TEST_WRAPPER), the
// emulator of a cross build, then the binary itself.
inline std::vector<std::string> ProgramWords(const std::string &binary = TRELVIN_BIN) {
  std::vector<std::string> words = WrapperWords();
  for (const std::string &word : EmulatorWords()) words.push_back(word);
  words.push_back(binary);
  return words;
}

// In a forked child: SIGINT, SIGTERM and SIGHUP back at their defaults, whatever started
// the tests (nohup ignores SIGHUP, a shell's background job SIGINT), so that a run the
// test stops with one of them sees it as a run started from a terminal would.
inline void DefaultStopSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, SIG_DFL);
}

// In a forked child: becomes the program of `words` with `args` after them (execvp), or
// ends with status 127.
[[noreturn]] inline void ExecProgram(std::vector<std::string> words,
                                     const std::vector<std::string> &args) {
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Whether process `pid` runs the trelvin binary yet, under whatever starts it (a wrapper,
// an emulator): its command line holds the binary's path as a word of its own. A forked
// test process that has not yet started it does not.
inline bool RunsTrelvin(pid_t pid) {
  const std::string cmdline = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  const std::string binary = TRELVIN_BIN;
  for (size_t start = 0; start < cmdline.size();) {
    const size_t end = cmdline.find('\0', start);
    if (cmdline.compare(start, (end == std::string::npos ? cmdline.size() : end) - start,
                        binary) == 0)
      return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// Runs the trelvin binary (or options.binary) with `args` in the directory `dir`.
inline RunResult RunTrelvin(const std::string &dir, const std::vector<std::string> &args,
                            const RunOptions &options = {}) {
  RunResult result;
  std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    close(out);
    close(err);
    if (options.openFileLimit >= 0) {
      // Descriptors inherited from the test runner would count against the limit.
      close_range(3, ~0U, 0);
      struct rlimit limit = {static_cast<rlim_t>(options.openFileLimit),
                             static_cast<rlim_t>(options.openFileLimit)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (options.fileSizeLimit >= 0) {
      std::signal(SIGXFSZ, options.killAtFileSizeLimit ? SIG_DFL : SIG_IGN);
      struct rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                             static_cast<rlim_t>(options.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.addressSpaceLimit >= 0) {
      struct rlimit limit = {static_cast<rlim_t>(options.addressSpaceLimit),
                             static_cast<rlim_t>(options.addressSpaceLimit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    alarm(options.timeoutSeconds);
    std::vector<std::string> words(options.prefix);
    for (const std::string &word : EmulatorWords()) words.push_back(word);
    words.push_back(options.binary);
    ExecProgram(words, args);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return result;
}

// Waits until `ready` holds, for at most ten seconds.
template <typename Ready>
bool WaitFor(Ready ready) {
  for (int k = 0; k < 10000; k++) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

#ifdef TRELVIN_RENAME_SHIM
// The environment words that preload the test stand-in (tests/preload) into the program
// a test runs, after the sanitizer's runtime where the tests run with one (it must come
// first in the preload list). Under an emulator, for the emulated program.
inline std::string ShimPreload() {
  std::string preload = TRELVIN_RENAME_SHIM;
  std::istringstream maps(ReadFile("/proc/self/maps"));
  for (std::string line; std::getline(maps, line);) {
    std::string::size_type path = line.find('/');
    if (path == std::string::npos || line.find("/libasan.so", path) == std::string::npos)
      continue;
    preload = line.substr(path) + ":" + preload;
    break;
  }
  return preload;
}

// The words that run a program with the stand-in preloaded and `variable`
// ("NAME=VALUE") set in its environment, to go before the binary.
inline std::vector<std::string> ShimWords(const std::string &variable) {
  const std::string preload = ShimPreload();
#ifdef TRELVIN_EMULATOR
  // For the emulated program, not for the emulator.
  return {"env", "QEMU_SET_ENV=LD_PRELOAD=" + preload, variable};
#else
  return {"env", "LD_PRELOAD=" + preload, variable};
#endif
}

// A recording that the test feeds as it likes: a regular file at `path`, which a run
// takes for any other motion file, but whose rows the run's line reader reads from a FIFO
// that the test writes (the stand-in opens the FIFO when the run opens the file with
// mode "r"). A run converting it waits for more rows for as long as the test needs; the
// file gets each row too, so that whatever looks at it finds what the run read. While one
// exists, every program the test starts has the stand-in preloaded.
struct FedRecording {
  int fd = -1;
  int fileFd = -1;  // the regular file, which gets every row too, under any name
  ino_t inode = 0;
  TempDir pipes;  // the FIFO, out of the take's folder, under the file's base name

  // `source`, when given, is what the run reads instead of a FIFO of the test's (a
  // terminal, say); fd then stays -1.
  explicit FedRecording(const std::string &path, const std::string &source = "") {
    WriteFile(path, "");
    struct stat file;
    if (stat(path.c_str(), &file) != 0) return;
    inode = file.st_ino;
    fileFd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    std::string fifo = source;
    if (fifo.empty()) {
      fifo = pipes / std::filesystem::path(path).filename().string();
      if (mkfifo(fifo.c_str(), 0666) != 0) return;
      fd = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    }
    Feeds().push_back(std::to_string(inode) + ":" + fifo);
    Publish();
  }
  ~FedRecording() {
    Close();
    std::vector<std::string> &feeds = Feeds();
    const std::string mine = std::to_string(inode) + ":";
    for (size_t k = 0; k < feeds.size(); k++) {
      if (feeds[k].rfind(mine, 0) != 0) continue;
      feeds.erase(feeds.begin() + static_cast<long>(k));
      break;
    }
    Publish();
  }
  FedRecording(const FedRecording &) = delete;
  FedRecording &operator=(const FedRecording &) = delete;

  // The rows go to the regular file first (what a look at the file finds), then to
  // the run that reads them.
  void Write(const std::string &text) {
    ASSERT_EQ(write(fileFd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void Close() {
    if (fd >= 0) close(fd);
    if (fileFd >= 0) close(fileFd);
    fd = fileFd = -1;
  }
  // Whether the file at `path` is this recording (under whatever name it has now).
  bool IsAt(const std::string &path) const {
    struct stat file;
    return lstat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode) &&
           file.st_ino == inode;
  }

  static std::vector<std::string> &Feeds() {
    static std::vector<std::string> feeds;
    return feeds;
  }
  // The feeds and the preload into the environment that started programs inherit.
  static void Publish() {
    const std::vector<std::string> &feeds = Feeds();
#ifdef TRELVIN_EMULATOR
    const char *preloadName = "QEMU_SET_ENV";
    const std::string preload = "LD_PRELOAD=" + ShimPreload();
#else
    const char *preloadName = "LD_PRELOAD";
    const std::string preload = ShimPreload();
#endif
    if (feeds.empty()) {
      unsetenv("TRELVIN_FEED");
      unsetenv(preloadName);
      return;
    }
    std::string value;
    for (const std::string &feed : feeds) value += (value.empty() ? "" : ";") + feed;
    setenv("TRELVIN_FEED", value.c_str(), 1);
    setenv(preloadName, preload.c_str(), 1);
  }
};
#endif

// An input as a FIFO that the test writes (a capture file), held open for reading and
// writing so that neither the test nor a run waits for the other end: a run reading it
// waits for more lines for as long as the test needs.
struct FifoRecording {
  int fd = -1;
  explicit FifoRecording(const std::string &path) {
    if (mkfifo(path.c_str(), 0666) == 0) fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~FifoRecording() { Close(); }
  void Write(const std::string &text) {
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

// How many takes of a call of several capture files ended each way, for its last line.
struct TakeCounts {
  int converted = 0;
  int again = 0;         // converted again from the moved-aside file
  int newRecording = 0;  // a new recording converted, the earlier kept
  int already = 0;       // already converted, left alone
  int otherBodies = 0;   // converted with other bodies, left alone
  int changed = 0;       // changed since conversion, left alone
  int lossy = 0;         // converted, its input losing data
  int lossyLeft = 0;     // left alone for the data it would lose (--strict)
  int failed = 0;
};

// The line that ends a call of several capture files: "Takes: N = ...".
inline std::string TakesLine(const TakeCounts &c) {
  const int total = c.converted + c.again + c.newRecording + c.already + c.otherBodies +
                    c.changed + c.lossy + c.lossyLeft + c.failed;
  return "Takes: " + std::to_string(total) + " = " + std::to_string(c.converted) +
         " converted, " + std::to_string(c.again) + " converted again, " +
         std::to_string(c.newRecording) + " new recording (earlier kept), " +
         std::to_string(c.already) + " already converted, " +
         std::to_string(c.otherBodies) + " other bodies (left alone), " +
         std::to_string(c.changed) + " changed since conversion (left alone), " +
         std::to_string(c.lossy) + " converted with lossy input, " +
         std::to_string(c.lossyLeft) + " lossy (left alone), " +
         std::to_string(c.failed) + " failed.\n";
}

}  // namespace testsupport

#endif
