// The conversion's reading in blocks: tokens split across blocks at every offset, lines
// and tokens far longer than a block (read without holding them), memory that stays flat
// whatever a line holds, and read errors counted at the line where they happen.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BoMotion.h"
#include "BoMotionRows.h"
#include "BoMotionText.h"
#include "BoSkeleton.h"
#include "TakeFiles.h"
#include "TestSupport.h"

using testsupport::ReadFile;
using testsupport::ReadStream;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::RunTrelvin;
using testsupport::StdoutCapture;
using testsupport::StreamOf;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// A hierarchy of one joint whose channels are all positions: the values pass through,
// so the output shows exactly what was read.
BoHierarchy *PositionsOnly(int channels) {
  BoHierarchy *hierarchy = BoHierarchyCreate();
  BoJoint *joint = BoJointCreate("hip");
  joint->firstChannel = 1;
  joint->lastChannel = channels;
  for (int i = 0; i < channels && i < 12; i++) joint->Channels[i] = BoChannelXPos + i % 3;
  BoHierarchyAddJoint(hierarchy, joint);
  return hierarchy;
}

// Converts `motion` in process; *message receives what was printed.
std::string Convert(const std::string &motion, int channels, BoMotionResult *result,
                    std::string *message = nullptr) {
  TempDir dir;
  WriteFile(dir / ",walk.dat", motion);
  BoHierarchy *hierarchy = PositionsOnly(channels);
  BbFileInfo *in = BoFileCreateInfo((dir / ",walk.dat").c_str(), "r");
  BbFileInfo *out = BoFileCreateInfo((dir / "walk.dat").c_str(), "w");
  StdoutCapture capture;
  capture.Start();
  *result = BoMotionConvert(hierarchy, channels, in, out);
  std::string printed = capture.Stop();
  if (message != nullptr) *message = printed;
  BoFileDeleteInfo(in);
  BoFileDeleteInfo(out);
  BoHierarchyDelete(hierarchy);
  return ReadFile(dir / "walk.dat");
}

// A take of one joint "hip" at rest in both bodies, with `tracks` as its channels and
// the recording at motionPath (none when empty).
takefiles::Take HipTake(const std::vector<std::string> &tracks,
                        const std::string &motionPath, const std::string &motion) {
  const std::string body = takefiles::Site("hip", "0 0 0 0 0 0");
  const int count = static_cast<int>(tracks.size());
  return {body, body,
          takefiles::Input("walk.dat") + takefiles::Entry("hip", 1, count, tracks),
          motionPath, motion};
}

// What one line gives when read whole, number by number (the scanner's own tests hold
// it to sscanf), for `channels` channels.
std::string ExpectedRow(const std::string &line, int channels) {
  std::vector<float> values(channels, 0.0f);
  const char *p = line.data(), *end = line.data() + line.size();
  for (int i = 0; i < channels; i++) {
    int taken = BoMotionScanFloat(p, end, &values[i]);
    if (taken == 0) break;
    p += taken;
  }
  std::string row;
  for (float value : values) {
    char text[BO_MOTION_FORMAT_MAX];
    row.append(text, BoMotionFormatFloat(text, value));
  }
  return row + "\n";
}

// Every token shape, placed so that the first block ends at each offset inside it (and
// just before and after it): white space fills the block up to the split.
TEST(BoMotionRows, TokensSplitAcrossBlocksReadAsWhole) {
  const std::string tokens[] = {"123.4567",
                                "-0.00001",
                                "1e+5",
                                "1e+",
                                "1.e",
                                "+.5",
                                "-",
                                ".",
                                "12abc",
                                "infinity",
                                "-inf",
                                "infin",
                                "nan(1)",
                                "NaN",
                                "0x1.8p3",
                                "0x",
                                "0x.",
                                "-1e-45",
                                "3e39",
                                "x",
                                std::string(120, '7') + ".5e-100",
                                "0." + std::string(90, '0') + "1"};
  for (const std::string &token : tokens) {
    for (size_t split = 0; split <= token.size() + 1; split++) {
      const std::string line =
          std::string(BO_MOTION_BLOCK_SIZE - split, ' ') + token + " 7";
      BoMotionResult result;
      std::string got = Convert(line + "\n5 6\n", 2, &result);
      EXPECT_EQ(result, BoMotionDone);
      EXPECT_EQ(got, ExpectedRow(line, 2) + " 5.00\t 6.00\t\n")
          << "token " << token.substr(0, 20) << " split at " << split;
    }
  }
}

// Lines of several blocks: numbers, then tokens of megabytes, then the rest skipped.
// The plain stdio run (getline, sscanf) holds each line whole; the tool must give its
// bytes.
TEST(BoMotionRows, LongLinesAndTokensOfMegabytesAsThePlainRun) {
  const std::string digits = std::string(3 << 20, '3');
  const std::string lines[] = {
      // a row filled early, then megabytes of numbers skipped
      [] {
        std::string line;
        for (int i = 0; line.size() < (5u << 20); i++) line += std::to_string(i) + ".25 ";
        return line;
      }(),
      "1 " + digits,                                     // huge: inf
      "2 0." + std::string(3 << 20, '0') + "1 3",        // underflow to 0
      "-" + digits + "e-3145720 4",                      // about -3.33
      "5 0x" + std::string(2 << 20, 'f') + "p-8388600",  // hexadecimal, about 2
      "6 1." + std::string(2 << 20, '0') + "1e-3 7",     // just above 1e-3
      std::string(3 << 20, ' ') + "8\t" + std::string(2 << 20, '\t') + "9",
      "1.000000059604644775390625" + std::string(2 << 20, '0') + "1 10",  // above a tie
  };
  std::string motion;
  for (const std::string &line : lines) motion += line + "\n";
  TempDir tool, plain;
  for (const TempDir *dir : {&tool, &plain}) {
    takefiles::WriteTake(dir->path,
                         HipTake({"xpos", "ypos", "zpos"}, "walk.dat", motion));
  }
  RunOptions plainOptions;
  plainOptions.binary = TRELVIN_PLAIN_BIN;
  RunResult a = RunTrelvin(tool.path, {"old.bod", "new.bod", "walk.cap"});
  RunResult b = RunTrelvin(plain.path, {"old.bod", "new.bod", "walk.cap"}, plainOptions);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(b.status, 0);
  const std::string got = ReadFile(tool / "walk.dat");
  EXPECT_EQ(got, ReadFile(plain / "walk.dat"));
  EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 8);
}

// A take whose one line is hundreds of megabytes (a number of 200 million digits, then
// more text) runs in flat memory: the tool is held to an address space of 16 MiB, which
// bounds its resident memory too.
TEST(BoMotionRows, AHugeLineRunsInFlatMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory needs a larger address space";
#endif
  TempDir dir;
  takefiles::WriteTake(dir.path, HipTake({"xpos", "ypos"}, "", ""));
  FILE *motion = std::fopen((dir / "walk.dat").c_str(), "w");
  ASSERT_NE(motion, nullptr);
  std::fputs("7 ", motion);
  const std::string chunk(1 << 20, '1');
  for (int i = 0; i < 200; i++) std::fwrite(chunk.data(), 1, chunk.size(), motion);
  std::fputs(" 8 9\n3\n", motion);
  ASSERT_EQ(std::fclose(motion), 0);
  RunOptions options;
  options.addressSpaceLimit = 16L << 20;
  RunResult r = RunTrelvin(dir.path, {"old.bod", "new.bod", "walk.cap"}, options);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir / "walk.dat"), " 7.00\t inf\t\n 3.00\t 0.00\t\n");
}

// A read that fails after 100 complete lines arrived in the same read: the error is
// reported at line 101, and nothing is taken for converted.
TEST(BoMotionRows, AReadErrorCountsTheLinesBeforeIt) {
  struct Source {
    std::string text;
    size_t pos = 0;
  };
  cookie_io_functions_t functions = {};
  functions.read = [](void *cookie, char *buffer, size_t size) -> ssize_t {
    Source *source = static_cast<Source *>(cookie);
    if (source->pos == source->text.size()) {
      errno = EIO;
      return -1;
    }
    size_t n = std::min(size, source->text.size() - source->pos);
    std::memcpy(buffer, source->text.data() + source->pos, n);
    source->pos += n;
    return static_cast<ssize_t>(n);
  };
  const struct {
    const char *what;
    std::string text;
    const char *message;
  } cases[] = {
      {"100 lines",
       [] {
         std::string text;
         for (int i = 0; i < 100; i++) text += "1 2\n";
         return text;
       }(),
       "File I/O:\tAn error occured while reading line 101 of the file ',walk'.\n"},
      {"100 lines and part of the next",
       [] {
         std::string text;
         for (int i = 0; i < 100; i++) text += "1 2\n";
         return text + "3 ";
       }(),
       "File I/O:\tAn error occured while reading line 101 of the file ',walk'.\n"},
      {"nothing", "",
       "File I/O:\tAn error occured while reading line 1 of the file ',walk'.\n"},
  };
  for (const auto &c : cases) {
    TempDir dir;
    WriteFile(dir / ",walk.dat", "");
    BoHierarchy *hierarchy = PositionsOnly(2);
    BbFileInfo *in = BoFileCreateInfo((dir / ",walk.dat").c_str(), "r");
    BbFileInfo *out = BoFileCreateInfo((dir / "walk.dat").c_str(), "w");
    std::fclose(in->stream);
    Source source{c.text};
    in->stream = fopencookie(&source, "r", functions);
    StdoutCapture capture;
    capture.Start();
    BoMotionResult result = BoMotionConvert(hierarchy, 2, in, out);
    std::string printed = capture.Stop();
    EXPECT_EQ(result, BoMotionReadError) << c.what;
    EXPECT_EQ(printed, c.message) << c.what;
    BoFileDeleteInfo(in);
    BoFileDeleteInfo(out);
    BoHierarchyDelete(hierarchy);
  }
}

// End to end: the recording's rows come from a terminal (a pseudo-terminal, which the
// stand-in opens when the run opens the regular motion file) whose other end hangs up
// after 100 lines. The error is reported at line 101, the run fails, the output is
// removed and the recording is back under its own name.
TEST(BoMotionRows, ATerminalHungUpAfter100Lines) {
  // Neither end may pass to the tool: its copy of the master would keep the terminal up.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  // Held open here, in raw mode, to watch the terminal's unread input.
  int watch = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(watch, 0);
  struct termios mode;
  tcgetattr(watch, &mode);
  cfmakeraw(&mode);
  tcsetattr(watch, TCSANOW, &mode);

  TempDir dir;
  takefiles::WriteTake(dir.path, HipTake({"xpos", "zrot"}, "", ""));
  testsupport::FedRecording recording(dir / "walk.dat", terminal);
  std::thread hangUp([&] {
    for (int i = 0; i < 100; i++) {
      if (write(master, "1.25 10\n", 8) != 8) break;
    }
    // Once the tool has taken every line (no unread input for a while), hang up.
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - quietSince <
           std::chrono::milliseconds(300)) {
      int unread = 0;
      ioctl(watch, FIONREAD, &unread);
      if (unread > 0) quietSince = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(master);
  });
  RunResult r = RunTrelvin(dir.path, {"old.bod", "new.bod", "walk.cap"});
  hangUp.join();
  close(watch);
  EXPECT_EQ(
      r.out,
      testsupport::InFolder(
          "File I/O:\tAn error occured while reading line 101 of the file ',walk'.\n"
          "Reason:\t@/,walk.dat: Input/output error\n",
          dir.path));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(recording.IsAt(dir / "walk.dat"));
  EXPECT_FALSE(testsupport::Exists(dir / ",walk.dat"));
}

// Row by row, as the conversion reads them: the first totalChannels numbers of a line,
// the rest of the row 0, a word ending the row, a last line without a newline a row.
TEST(BoMotionRows, NextReadsEachLineIntoOneRow) {
  struct Row {
    std::vector<float> channels;
    int numbers;
    bool refused;
  };
  // clang-format off
  struct Case {
    const char *what;
    std::string text;
    int totalChannels;
    std::vector<Row> rows;
  } cases[] = {
      {"two full rows", "1 2 3\n4 5 6\n", 3, {{{1, 2, 3}, 3, false}, {{4, 5, 6}, 3, false}}},
      {"a last line without a newline", "1 2\n3 4", 2, {{{1, 2}, 2, false}, {{3, 4}, 2, false}}},
      {"a short row: the rest 0, also after a full one", "1 2 3\n7\n", 3,
       {{{1, 2, 3}, 3, false}, {{7, 0, 0}, 1, false}}},
      {"numbers past the row width dropped", "1 2 3 4 5\n6\n", 2,
       {{{1, 2}, 2, false}, {{6, 0}, 1, false}}},
      {"a word ends the row", "1 x 3\n", 3, {{{1, 0, 0}, 1, true}}},
      {"an empty line is a row of zeros", "\n1\n", 1, {{{0}, 0, false}, {{1}, 1, false}}},
      {"tabs, carriage returns, signs and exponents", "\t-1.5\r\n+2e1 \r\n", 1,
       {{{-1.5f}, 1, false}, {{20}, 1, false}}},
      {"no input, no row", "", 3, {}},
      {"a row of no channels", "1 2\n\n", 0, {{{}, 0, false}, {{}, 0, false}}},
  };
  // clang-format on
  for (const Case &c : cases) {
    FILE *stream = StreamOf(c.text);
    ASSERT_NE(stream, nullptr);
    BoMotionRows *rows = BoMotionRowsCreate(stream, c.totalChannels);
    ASSERT_NE(rows, nullptr) << c.what;
    // Channel 0 and the channel past the row are never written.
    std::vector<float> channels(c.totalChannels + 2, -99.0f);
    for (size_t r = 0; r < c.rows.size(); r++) {
      BoMotionRowInfo info = {-1, true};
      ASSERT_EQ(BoMotionRowsNext(rows, channels.data(), &info), BoMotionRowRead)
          << c.what << ", row " << r + 1;
      const Row &expected = c.rows[r];
      for (int k = 0; k < c.totalChannels; k++)
        EXPECT_EQ(channels[k + 1], expected.channels[k])
            << c.what << ", row " << r + 1 << ", channel " << k + 1;
      EXPECT_EQ(channels[0], -99.0f) << c.what;
      EXPECT_EQ(channels[c.totalChannels + 1], -99.0f) << c.what;
      EXPECT_EQ(info.numbers, expected.numbers) << c.what << ", row " << r + 1;
      EXPECT_EQ(info.refused, expected.refused) << c.what << ", row " << r + 1;
    }
    EXPECT_EQ(BoMotionRowsNext(rows, channels.data(), nullptr), BoMotionRowEnd) << c.what;
    EXPECT_EQ(BoMotionRowsNext(rows, channels.data(), nullptr), BoMotionRowEnd)
        << c.what << ": the end repeats";
    EXPECT_EQ(BoMotionRowsCount(rows), static_cast<int>(c.rows.size())) << c.what;
    BoMotionRowsDelete(rows);
    std::fclose(stream);
  }
  BoMotionRowsDelete(nullptr);
}

// A stream that cannot be read (a folder) gives an error and no row.
TEST(BoMotionRows, NextReportsAReadError) {
  TempDir dir;
  FILE *folder = std::fopen(dir.path.c_str(), "r");
  ASSERT_NE(folder, nullptr);
  BoMotionRows *rows = BoMotionRowsCreate(folder, 2);
  float channels[3] = {0, 0, 0};
  EXPECT_EQ(BoMotionRowsNext(rows, channels, nullptr), BoMotionRowError);
  EXPECT_EQ(BoMotionRowsCount(rows), 0);
  BoMotionRowsDelete(rows);
  std::fclose(folder);
}

// Each channel as "% 4.2f\t", a newline after the row; the bytes reach the stream only
// when a block fills or at the flush, in the order put, across block boundaries.
TEST(BoMotionRows, WriterPutsOneLinePerRow) {
  // clang-format off
  struct Case {
    const char *what;
    std::vector<float> channels;  // channels 1.. of the row
    std::string line;
  } cases[] = {
      {"rounded to two decimals, ties to even", {1.0f, 0.125f, 2.5f}, " 1.00\t 0.12\t 2.50\t\n"},
      {"the sign of every negative value", {-0.0f, -0.001f, -3.0f}, "-0.00\t-0.00\t-3.00\t\n"},
      {"large values whole", {123456.0f}, " 123456.00\t\n"},
      {"a row of no channels", {}, "\n"},
  };
  // clang-format on
  for (const Case &c : cases) {
    FILE *stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    BoMotionRowWriter *writer = BoMotionRowWriterCreate(stream);
    ASSERT_NE(writer, nullptr);
    std::vector<float> channels(1, 0.0f);
    channels.insert(channels.end(), c.channels.begin(), c.channels.end());
    const int width = static_cast<int>(c.channels.size());
    BoMotionRowWriterPut(writer, channels.data(), width);
    EXPECT_EQ(std::ftell(stream), 0L) << c.what << ": written before the flush";
    EXPECT_TRUE(BoMotionRowWriterFlush(writer)) << c.what;
    EXPECT_EQ(ReadStream(stream), c.line) << c.what;
    BoMotionRowWriterDelete(writer);
    std::fclose(stream);
  }

  // Rows enough to fill several blocks: the file is every line in order.
  FILE *stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  BoMotionRowWriter *writer = BoMotionRowWriterCreate(stream);
  std::string expected;
  const int rows = 3 * BO_MOTION_BLOCK_SIZE / 20;
  for (int r = 0; r < rows; r++) {
    const float channels[3] = {0.0f, static_cast<float>(r), -0.5f};
    BoMotionRowWriterPut(writer, channels, 2);
    expected += " ";
    expected += std::to_string(r);
    expected += ".00\t-0.50\t\n";
  }
  EXPECT_GT(std::ftell(stream), 0L) << "full blocks are written as they fill";
  EXPECT_TRUE(BoMotionRowWriterFlush(writer));
  EXPECT_EQ(ReadStream(stream), expected);
  BoMotionRowWriterDelete(writer);
  std::fclose(stream);
  BoMotionRowWriterDelete(nullptr);
}

// A write that fails is reported by the flush, and by every flush after it.
TEST(BoMotionRows, WriterFlushReportsAFailedWrite) {
  FILE *full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  std::setvbuf(full, nullptr, _IONBF, 0);
  BoMotionRowWriter *writer = BoMotionRowWriterCreate(full);
  const float channels[2] = {0.0f, 1.0f};
  BoMotionRowWriterPut(writer, channels, 1);
  EXPECT_FALSE(BoMotionRowWriterFlush(writer));
  BoMotionRowWriterPut(writer, channels, 1);
  EXPECT_FALSE(BoMotionRowWriterFlush(writer)) << "a failure is not forgotten";
  BoMotionRowWriterDelete(writer);
  std::fclose(full);
}

}  // namespace
