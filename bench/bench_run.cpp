// bench_run [ROWS [SHORT_RUNS]]: converts takes with the tool and with the plain stdio
// reference, side by side, each run a whole fresh process: the benchmark take and the
// export-shaped take at ROWS rows, the export-shaped take at 1,000 rows, and an empty
// take (what a run costs before its first row). Prints the minimum times, the ratios (of
// the wall-clock times, and of the CPU times, steadier on a busy machine), the peak
// memory and whether the outputs are the same bytes (exit status 1 if not). Beside them
// runs the floor of each take: the tool on the same bodies and motion file with every
// rotation track of the capture file turned into a position track, so that the run reads,
// scans, formats and writes the same rows and does no arithmetic (the rotation values
// are copied through); each figure is then shown as a share of the floor's speed. Then a
// library of TAKES export-shaped takes of 1,000 rows in one folder (1,000 by default, 0
// leaves it out): the tool converting them all in one call, against the plain program
// run once per take by `xargs -P 2`, on the wall clock, with fsync and without it (a
// preloaded fsync that returns at once). Then the math alone (compose and extract for
// every row and joint, no parsing or formatting). Last, trelvin-report's CPU time on the
// benchmark and export-shaped takes beside trelvin's (`bench_run report [ROWS]` runs
// only that).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BoMotionPlan.h"
#include "BoSkeleton.h"
#include "GbTransform.h"
#include "TakeGen.h"
#include "TakeHierarchy.h"

namespace {

struct Timing {
  double seconds;     // exec to exit, on the wall clock
  double cpuSeconds;  // user and system time of the process
  long maxRssKiB;
};

// Runs `binary` on the take in `dir` and puts the original back afterwards; the output
// is kept as `keep`.
Timing RunOnce(const std::string &binary, const std::string &dir,
               const std::string &keep) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl(binary.c_str(), binary.c_str(), "old.bod", "new.bod", "take.cap",
          (char *)nullptr);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("bench_run: %s failed\n", binary.c_str());
    std::exit(1);
  }
  std::filesystem::rename(dir + "/take.dat", dir + "/" + keep);
  std::filesystem::rename(dir + "/,take.dat", dir + "/take.dat");
  const double cpu =
      (double)usage.ru_utime.tv_sec + 1e-6 * (double)usage.ru_utime.tv_usec +
      (double)usage.ru_stime.tv_sec + 1e-6 * (double)usage.ru_stime.tv_usec;
  return {seconds, cpu, usage.ru_maxrss};
}

// Whether the two files hold the same bytes, read in blocks: the benchmark's own memory
// stays small, since a forked child's peak RSS counts what the parent held before exec.
bool SameBytes(const std::string &a, const std::string &b) {
  std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
  if (!first || !second) return false;
  std::vector<char> blockA(1 << 16), blockB(1 << 16);
  for (;;) {
    first.read(blockA.data(), (std::streamsize)blockA.size());
    second.read(blockB.data(), (std::streamsize)blockB.size());
    if (first.gcount() != second.gcount() ||
        std::memcmp(blockA.data(), blockB.data(), (size_t)first.gcount()) != 0)
      return false;
    if (!first) return !second;
  }
}

// The library: `takes` takes of the export shape, `rows` rows each, named take0001.cap
// (naming take0001.dat) and on, beside one pair of bodies, in a fresh folder.
std::string TakeName(int take, const char *suffix) {
  char name[32];
  std::snprintf(name, sizeof name, "take%04d%s", take, suffix);
  return name;
}

std::string WriteLibrary(int takes, long rows) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/trelvin-library-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string one = dir + "/one";
  fs::create_directory(one);
  if (!TakeWriteReal(one, rows, 1)) {
    std::printf("bench_run: could not write the library\n");
    std::exit(1);
  }
  fs::copy_file(one + "/old.bod", dir + "/old.bod");
  fs::copy_file(one + "/new.bod", dir + "/new.bod");
  std::ifstream captureIn(one + "/take.cap");
  const std::string capture((std::istreambuf_iterator<char>(captureIn)),
                            std::istreambuf_iterator<char>());
  const std::string named = "filename take.dat\n";
  for (int take = 1; take <= takes; take++) {
    std::string text = capture;
    text.replace(text.find(named), named.size(), "filename " + TakeName(take, ".dat\n"));
    std::ofstream(dir + "/" + TakeName(take, ".cap")) << text;
    fs::copy_file(one + "/take.dat", dir + "/" + TakeName(take, ".dat"));
  }
  fs::remove_all(one);
  return dir;
}

// Runs argv in `dir`, with `preload` as LD_PRELOAD when not null and standard input
// from `input` when not empty; the wall time and the CPU time of the process and of
// every process it waited for.
Timing RunCommand(const std::vector<std::string> &argv, const std::string &dir,
                  const char *preload, const std::string &input) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (preload != nullptr) setenv("LD_PRELOAD", preload, 1);
    if (!input.empty() && freopen(input.c_str(), "r", stdin) == nullptr) _exit(127);
    std::vector<char *> args;
    for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("bench_run: %s failed\n", argv[0].c_str());
    std::exit(1);
  }
  const double cpu =
      (double)usage.ru_utime.tv_sec + 1e-6 * (double)usage.ru_utime.tv_usec +
      (double)usage.ru_stime.tv_sec + 1e-6 * (double)usage.ru_stime.tv_usec;
  return {seconds, cpu, usage.ru_maxrss};
}

// Puts every take's recording back under its own name; the converted file goes to
// `keep`/takeNNNN.dat when `keep` is not empty, else away.
void PutLibraryBack(const std::string &dir, int takes, const std::string &keep) {
  for (int take = 1; take <= takes; take++) {
    const std::string name = TakeName(take, ".dat");
    if (!keep.empty()) std::filesystem::rename(dir + "/" + name, keep + "/" + name);
    std::filesystem::rename(dir + "/," + name, dir + "/" + name);
  }
}

// The library converted by the tool in one call and by the plain program once per take
// with xargs -P 2, alternating, with fsync and without; the minimum wall time of each.
void CompareLibrary(int takes, int repeats) {
  const long rows = 1000;
  const std::string dir = WriteLibrary(takes, rows);
  const std::string plainOut = dir + "/plain-out";
  std::filesystem::create_directory(plainOut);
  std::vector<std::string> toolArgs = {TRELVIN_BIN, "old.bod", "new.bod"};
  {
    std::ofstream list(dir + "/captures.txt");
    for (int take = 1; take <= takes; take++) {
      toolArgs.push_back(TakeName(take, ".cap"));
      list << TakeName(take, ".cap") << '\n';
    }
  }
  const std::vector<std::string> plainArgs = {
      "/usr/bin/xargs", "-P", "2", "-n", "1", TRELVIN_PLAIN_BIN, "old.bod", "new.bod"};
  Timing best[2][2];  // [plain, tool][with fsync, without]
  for (auto &side : best) side[0] = side[1] = {1e30, 1e30, 0};
  bool identical = true;
  for (int r = 0; r < repeats; r++) {
    for (int sync = 0; sync < 2; sync++) {
      const char *preload = sync == 0 ? nullptr : TRELVIN_NOSYNC_LIB;
      for (int tool = 0; tool < 2; tool++) {
        const Timing t = tool
                             ? RunCommand(toolArgs, dir, preload, "")
                             : RunCommand(plainArgs, dir, preload, dir + "/captures.txt");
        Timing &b = best[tool][sync];
        if (t.seconds < b.seconds) b.seconds = t.seconds;
        if (t.cpuSeconds < b.cpuSeconds) b.cpuSeconds = t.cpuSeconds;
        if (t.maxRssKiB > b.maxRssKiB) b.maxRssKiB = t.maxRssKiB;
        const bool first = r == 0 && sync == 0;
        if (first && tool) {
          // The tool's results against the plain program's, kept from its first run.
          for (int take = 1; take <= takes; take++) {
            identical = identical && SameBytes(plainOut + "/" + TakeName(take, ".dat"),
                                               dir + "/" + TakeName(take, ".dat"));
          }
        }
        PutLibraryBack(dir, takes, first && !tool ? plainOut : "");
      }
    }
  }
  std::filesystem::remove_all(dir);
  std::printf(
      "\na library: %d export-shaped takes of %ld rows in one folder, cache warm; the "
      "tool\n"
      "converting all of them in one call, the plain program once per take with xargs -P "
      "2\n"
      "(wall clock, minimum of %d; without fsync: a preloaded fsync that returns at "
      "once)\n\n",
      takes, rows, repeats);
  std::printf("%-22s %9s %9s  %7s  %9s %9s  %s\n", "", "plain s", "trelvin s", "ratio",
              "plain CPU", "trel. CPU", "identical");
  const char *const what[2] = {"with fsync", "without fsync"};
  for (int sync = 0; sync < 2; sync++) {
    std::printf("%-22s %9.3f %9.3f  %6.2fx  %9.3f %9.3f  %s\n", what[sync],
                best[0][sync].seconds, best[1][sync].seconds,
                best[0][sync].seconds / best[1][sync].seconds, best[0][sync].cpuSeconds,
                best[1][sync].cpuSeconds, identical ? "yes" : "NO");
  }
  std::printf("%-22s %9.3f %9.3f  %6.2fx   (the plain program with fsync)\n",
              "trelvin without fsync", best[0][0].seconds, best[1][1].seconds,
              best[0][0].seconds / best[1][1].seconds);
  std::printf("peak RSS of one process: plain %ld KiB, trelvin %ld KiB\n",
              best[0][0].maxRssKiB, best[1][0].maxRssKiB);
  if (!identical) {
    std::printf("bench_run: the outputs differ\n");
    std::exit(1);
  }
}

// Compose-and-extract for every row: the library's straightforward calls, or the
// tool's plan.
double MathOnly(TakeShape shape, const std::vector<float> &rows, long nrows,
                bool toolMath, BoKernelPath path) {
  const int joints = TakeShapeJoints(shape), width = TakeShapeChannels(shape);
  std::vector<TakeJoint> layout(joints);
  TakeShapeLayout(shape, 1, layout.data());
  BoHierarchy *hierarchy = TakeHierarchy(1, shape);
  BoMotionPlan *plan = BoMotionPlanCreate(hierarchy, width, path);
  std::vector<float> channels(width + 1);
  double checksum = 0.0;
  auto start = std::chrono::steady_clock::now();
  for (long r = 0; r < nrows; r++) {
    std::memcpy(channels.data() + 1, &rows[r * width], width * sizeof(float));
    if (toolMath) {
      BoMotionPlanCorrect(plan, channels.data());
    } else {
      for (int j = 0; j < joints; j++) {
        const BoJoint *joint = BoHierarchyGetJoint(hierarchy, j);
        BbMatrix mx = BoJointGetMatrix(joint);
        for (int i = 0; i < layout[j].count; i++) {
          const int code = joint->Channels[i];
          if (BoChannelIsRotation(code))
            GbXformRotateDeg(&mx, channels[joint->firstChannel + i], BoChannelAxis(code));
        }
        BbVector rotate;
        BbXfChangeRotOrder(&rotate, "ZYX", mx.mx);
        for (int i = 0; i < layout[j].count; i++) {
          // The reading holds the angles about z, y, x in that order.
          const int code = joint->Channels[i];
          if (BoChannelIsRotation(code))
            channels[joint->firstChannel + i] = rotate.vec[BoChannelZRot - code];
        }
      }
    }
    checksum += channels[width];
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  BoMotionPlanDelete(plan);
  BoHierarchyDelete(hierarchy);
  if (checksum == 12345.678) std::printf("(checksum)\n");  // keeps the loop alive
  return seconds;
}

// One shape and length: both programs run `repeats` times each, alternating, every run a
// fresh process from exec to exit; the minimum time of each side, the peak RSS, and
// whether the outputs are the same bytes.
struct Comparison {
  double megabytes;
  Timing plain, tool, floor;
  bool identical;
};

// The floor's take beside the take in `dir`: the same files, with each rotation track
// ("xrot", "yrot", "zrot") of the capture file made the position track of its axis.
bool WriteFloorTake(const std::string &dir, const std::string &floorDir) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (const char *name : {"old.bod", "new.bod", "take.dat"}) {
    fs::copy_file(dir + "/" + name, floorDir + "/" + name, error);
    if (error) return false;
  }
  std::ifstream capture(dir + "/take.cap");
  std::ofstream floorCapture(floorDir + "/take.cap");
  std::string line;
  while (std::getline(capture, line)) {
    if (line == "xrot" || line == "yrot" || line == "zrot") line.replace(1, 3, "pos");
    floorCapture << line << '\n';
  }
  return static_cast<bool>(floorCapture);
}

Comparison Compare(TakeShape shape, long nrows, int repeats) {
  char pattern[] = "/tmp/trelvin-bench-XXXXXX";
  std::string dir = mkdtemp(pattern);
  char floorPattern[] = "/tmp/trelvin-floor-XXXXXX";
  std::string floorDir = mkdtemp(floorPattern);
  bool written = shape == TakeShapeReal ? TakeWriteReal(dir, nrows, 1)
                                        : TakeWrite(dir, nrows, 1, false);
  if (!written || !WriteFloorTake(dir, floorDir)) {
    std::printf("bench_run: could not write the take\n");
    std::exit(1);
  }
  Comparison c;
  c.megabytes = static_cast<double>(std::filesystem::file_size(dir + "/take.dat")) / 1e6;
  c.plain = {1e30, 1e30, 0};
  c.tool = {1e30, 1e30, 0};
  c.floor = {1e30, 1e30, 0};
  // The tool and its floor, quick beside the plain program, run kFloorPairs times for
  // each of its runs, each right after the other: on a shared machine the speed changes
  // from one second to the next, and a minimum of five was not enough to compare the two.
  constexpr int kFloorPairs = 3;
  for (int r = 0; r < repeats; r++) {
    for (int k = 0; k <= 2 * kFloorPairs; k++) {
      Timing *side = k == 0 ? &c.plain : k % 2 == 1 ? &c.tool : &c.floor;
      const bool plain = side == &c.plain;
      Timing t =
          RunOnce(plain ? TRELVIN_PLAIN_BIN : TRELVIN_BIN,
                  side == &c.floor ? floorDir : dir, plain ? "out.plain" : "out.tool");
      if (t.seconds < side->seconds) side->seconds = t.seconds;
      if (t.cpuSeconds < side->cpuSeconds) side->cpuSeconds = t.cpuSeconds;
      if (t.maxRssKiB > side->maxRssKiB) side->maxRssKiB = t.maxRssKiB;
    }
  }
  c.identical = SameBytes(dir + "/out.plain", dir + "/out.tool");
  std::filesystem::remove_all(dir);
  std::filesystem::remove_all(floorDir);
  return c;
}

bool Report(const char *what, long nrows, const Comparison &c) {
  std::printf("%-22s %7ld %6.1f  %9.4f %9.4f  %6.2fx  %6.2fx  %8ld %8ld  %s\n", what,
              nrows, c.megabytes, c.plain.seconds, c.tool.seconds,
              c.plain.seconds / c.tool.seconds, c.plain.cpuSeconds / c.tool.cpuSeconds,
              c.plain.maxRssKiB, c.tool.maxRssKiB, c.identical ? "yes" : "NO");
  return c.identical;
}

// The floor's CPU time, and each program's speed as a share of the floor's.
void ReportFloor(const char *what, long nrows, const Comparison &c) {
  std::printf("%-22s %7ld  %9.4f %9.4f  %9.1f%% %9.1f%%\n", what, nrows, c.floor.seconds,
              c.floor.cpuSeconds, 100.0 * c.floor.cpuSeconds / c.plain.cpuSeconds,
              100.0 * c.floor.cpuSeconds / c.tool.cpuSeconds);
}

void ReportMath(TakeShape shape, long nrows, double toolSeconds) {
  const int width = TakeShapeChannels(shape);
  std::vector<float> rows(static_cast<size_t>(nrows) * width);
  char pattern[] = "/tmp/trelvin-bench-XXXXXX";
  std::string dir = mkdtemp(pattern);
  if (shape == TakeShapeReal) {
    TakeWriteReal(dir, nrows, 1);
  } else {
    TakeWrite(dir, nrows, 1, false);
  }
  FILE *take = std::fopen((dir + "/take.dat").c_str(), "r");
  for (float &value : rows) {
    if (take == nullptr || std::fscanf(take, "%f", &value) != 1) value = 0.0f;
  }
  if (take != nullptr) std::fclose(take);
  std::filesystem::remove_all(dir);
  double libraryMath = MathOnly(shape, rows, nrows, false, BoKernelScalar);
  std::printf("  math only, library rotations: %7.3f s\n", libraryMath);
  const char *const pathNames[] = {"scalar", "AVX2", "AVX-512"};
  for (BoKernelPath path : {BoKernelScalar, BoKernelAvx2, BoKernelAvx512}) {
    if (!BoKernelOffered(path)) continue;
    double toolMath = MathOnly(shape, rows, nrows, true, path);
    std::printf("  math only, tool, %-8s      %7.3f s (tool run / this: %.2fx)%s\n",
                pathNames[path], toolMath, toolSeconds / toolMath,
                path == BoKernelBest() ? "  <- the path this machine takes" : "");
  }
}

// Runs trelvin-report on the take in `dir` (its page to r.html), with `options` before
// the positional arguments and `newBody` as the new body.
Timing RunReportOnce(const std::string &dir, const std::vector<std::string> &options) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<std::string> words = {TRELVIN_REPORT_BIN};
    words.insert(words.end(), options.begin(), options.end());
    for (const char *word : {"old.bod", "new.bod", "take.cap", "r.html"})
      words.push_back(word);
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("bench_run: %s failed\n", TRELVIN_REPORT_BIN);
    std::exit(1);
  }
  const double cpu =
      (double)usage.ru_utime.tv_sec + 1e-6 * (double)usage.ru_utime.tv_usec +
      (double)usage.ru_stime.tv_sec + 1e-6 * (double)usage.ru_stime.tv_usec;
  return {seconds, cpu, usage.ru_maxrss};
}

// The report of one take beside trelvin's conversion of it: each run a fresh process,
// alternating, the minimum CPU time of each; then the comparison of two new bodies
// (--against, the second new body a copy of the first with its rest rotations turned).
void CompareReport(TakeShape shape, const char *what, long nrows, int repeats) {
  char pattern[] = "/tmp/trelvin-bench-XXXXXX";
  std::string dir = mkdtemp(pattern);
  bool written = shape == TakeShapeReal ? TakeWriteReal(dir, nrows, 1)
                                        : TakeWrite(dir, nrows, 1, false);
  if (!written) {
    std::printf("bench_run: could not write the take\n");
    std::exit(1);
  }
  std::filesystem::copy_file(dir + "/new.bod", dir + "/new2.bod");
  Timing tool = {1e30, 1e30, 0}, report = {1e30, 1e30, 0}, against = {1e30, 1e30, 0};
  for (int r = 0; r < repeats; r++) {
    for (int k = 0; k < 3; k++) {
      Timing *side = k == 0 ? &tool : k == 1 ? &report : &against;
      Timing t = k == 0   ? RunOnce(TRELVIN_BIN, dir, "out.tool")
                 : k == 1 ? RunReportOnce(dir, {})
                          : RunReportOnce(dir, {"--against", "new2.bod"});
      if (t.seconds < side->seconds) side->seconds = t.seconds;
      if (t.cpuSeconds < side->cpuSeconds) side->cpuSeconds = t.cpuSeconds;
      if (t.maxRssKiB > side->maxRssKiB) side->maxRssKiB = t.maxRssKiB;
    }
  }
  std::filesystem::remove_all(dir);
  std::printf("%-22s %7ld  %9.4f %9.4f %6.2fx  %9.4f %6.2fx  %8ld %8ld\n", what, nrows,
              tool.cpuSeconds, report.cpuSeconds, report.cpuSeconds / tool.cpuSeconds,
              against.cpuSeconds, against.cpuSeconds / tool.cpuSeconds, report.maxRssKiB,
              against.maxRssKiB);
}

void CompareReports(long nrows, int repeats) {
  std::printf(
      "\nthe report beside the conversion: CPU seconds (user and system), minimum of %d\n"
      "fresh processes each, alternating; the report of one take, and --against a\n"
      "second new body (a copy of the first)\n\n",
      repeats);
  std::printf("%-22s %7s  %9s %9s %7s  %9s %7s  %8s %8s\n", "take", "rows", "trelvin",
              "report", "ratio", "against", "ratio", "RSS KiB", "RSS KiB");
  CompareReport(TakeShapeBench, "benchmark", nrows, repeats);
  CompareReport(TakeShapeReal, "export-shaped", nrows, repeats);
}

}  // namespace

// bench_run [ROWS [SHORT_RUNS [TAKES]]]: ROWS (50,000) for the long takes, SHORT_RUNS
// (30) fresh processes each side for the short take, TAKES (1,000) in the library.
// The export-shaped take at `rows` rows converted without options and with all three
// (--map of every joint onto a new body whose sites are all renamed, --scale-root 1.25,
// --continuous), alternating, `runs` times each: the minimum times and their ratio.
// The export shape's root stands at height 0 in both bodies, so the root is scaled by a
// factor, which costs each row what auto costs.
void CompareOptions(long rows, int runs) {
  const std::string plainDir = "bench_options_plain", optionsDir = "bench_options";
  for (const std::string &dir : {plainDir, optionsDir}) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    if (!TakeWriteReal(dir, rows, 1)) {
      std::printf("bench_run: could not write the take\n");
      std::exit(1);
    }
  }
  // The new body's sites renamed, and the map that pairs them with the old joints.
  std::ifstream in(optionsDir + "/new.bod");
  std::string text, line, map;
  while (std::getline(in, line)) {
    if (line.compare(0, 5, "name ") == 0) {
      map += line.substr(5) + " rig:" + line.substr(5) + "\n";
      line = "name rig:" + line.substr(5);
    }
    text += line + "\n";
  }
  in.close();
  std::ofstream(optionsDir + "/new.bod") << text;
  std::ofstream(optionsDir + "/rig.map") << map;
  const std::vector<std::string> files = {"old.bod", "new.bod", "take.cap"};
  std::vector<std::string> with = {TRELVIN_BIN,    "--map", "rig.map",
                                   "--scale-root", "1.25",  "--continuous"};
  with.insert(with.end(), files.begin(), files.end());
  std::vector<std::string> without = {TRELVIN_BIN};
  without.insert(without.end(), files.begin(), files.end());
  double best[2] = {1e30, 1e30}, bestCpu[2] = {1e30, 1e30};
  for (int run = 0; run < runs; run++) {
    for (int side = 0; side < 2; side++) {
      const std::string &dir = side == 0 ? plainDir : optionsDir;
      const Timing t = RunCommand(side == 0 ? without : with, dir, nullptr, "");
      best[side] = std::min(best[side], t.seconds);
      bestCpu[side] = std::min(bestCpu[side], t.cpuSeconds);
      std::filesystem::rename(dir + "/,take.dat", dir + "/take.dat");
    }
  }
  std::printf(
      "\nexport-shaped, %ld rows: without options %.4f s (CPU %.4f s), with --map,\n"
      "--scale-root and --continuous %.4f s (CPU %.4f s): %.3fx (CPU %.3fx)\n",
      rows, best[0], bestCpu[0], best[1], bestCpu[1], best[1] / best[0],
      bestCpu[1] / bestCpu[0]);
  for (const std::string &dir : {plainDir, optionsDir}) std::filesystem::remove_all(dir);
}

int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], "report") == 0) {
    CompareReports(argc > 2 ? std::atol(argv[2]) : 50000, 5);
    return 0;
  }
  long nrows = argc > 1 ? std::atol(argv[1]) : 50000;
  int shortRuns = argc > 2 ? std::atoi(argv[2]) : 30;
  int takes = argc > 3 ? std::atoi(argv[3]) : 1000;
  std::printf("benchmark take: %d joints, %d channels, tabs, four decimals\n",
              kTakeJoints, kTakeChannels);
  std::printf("export-shaped take: %d joints, %d channels, single spaces, six decimals\n",
              kRealJoints, kRealChannels);
  std::printf(
      "each run a fresh process, exec to exit; minimum of each side, alternating; the "
      "ratio\n"
      "of wall-clock times and of CPU times (user and system)\n\n");
  std::printf("%-22s %7s %6s  %9s %9s  %7s  %7s  %8s %8s  %s\n", "take", "rows", "MB",
              "plain s", "trelvin s", "ratio", "CPU", "RSS KiB", "RSS KiB", "identical");
  std::printf("%-22s %7s %6s  %9s %9s  %7s  %7s  %8s %8s\n", "", "", "", "", "", "",
              "ratio", "plain", "trelvin");
  bool identical = true;
  Comparison bench = Compare(TakeShapeBench, nrows, 5);
  identical &= Report("benchmark", nrows, bench);
  Comparison real = Compare(TakeShapeReal, nrows, 5);
  identical &= Report("export-shaped", nrows, real);
  Comparison shortReal = Compare(TakeShapeReal, 1000, shortRuns);
  identical &= Report("export-shaped, short", 1000, shortReal);
  Comparison empty = Compare(TakeShapeReal, 0, shortRuns);
  identical &= Report("start-up (no rows)", 0, empty);
  std::printf(
      "\nthe floor: the tool on the same files with no arithmetic (rotation tracks made\n"
      "position tracks); each program's CPU speed as a share of the floor's\n\n");
  std::printf("%-22s %7s  %9s %9s  %10s %10s\n", "take", "rows", "floor s", "CPU s",
              "plain", "trelvin");
  ReportFloor("benchmark", nrows, bench);
  ReportFloor("export-shaped", nrows, real);
  ReportFloor("export-shaped, short", 1000, shortReal);
  ReportFloor("start-up (no rows)", 0, empty);
  if (takes > 0) CompareLibrary(takes, 3);
  CompareOptions(nrows, 7);
  std::printf("\nbenchmark take:\n");
  ReportMath(TakeShapeBench, nrows, bench.tool.seconds);
  std::printf("export-shaped take:\n");
  ReportMath(TakeShapeReal, nrows, real.tool.seconds);
  CompareReports(nrows, 5);
  return identical ? 0 : 1;
}
