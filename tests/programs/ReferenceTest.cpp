// The streamed conversion against the plain stdio one (getline, sscanf "%f%n",
// fprintf "% 4.2f\t", the library's rotations): on the same take, byte for byte.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "BoMotion.h"
#include "TakeFiles.h"
#include "TakeGen.h"
#include "TakeHierarchy.h"
#include "TestSupport.h"

using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::RunTrelvin;
using testsupport::TempDir;

namespace {

RunResult RunPlain(const std::string &dir) {
  RunOptions options;
  options.binary = TRELVIN_PLAIN_BIN;
  return RunTrelvin(dir, {"old.bod", "new.bod", "take.cap"}, options);
}

// Two joints with real corrections whose capture ranges overlap: the later joint's
// first rotation column is the earlier joint's first, middle or last rotation column,
// and no other column of the later joint is one of the earlier joint's rotations. The
// later joint must start from what the earlier one wrote there.
void WriteOverlapTake(const std::string &dir, const std::string &later, long rows) {
  takefiles::Take take;
  take.oldBody =
      takefiles::Site("a", "0 10 0 20 -35 50") + takefiles::Site("b", "0 0 12 -15 25 5");
  take.newBody =
      takefiles::Site("a", "4 10 3 5 10 -15") + takefiles::Site("b", "3 0 12 30 -5 10");
  take.capture = takefiles::Input("take.dat") +
                 takefiles::Entry("a", 1, 4, {"xpos", "zrot", "yrot", "xrot"}) + later;
  take.motionPath = "take.dat";
  std::mt19937 random(static_cast<unsigned>(rows));
  std::uniform_real_distribution<float> value(-200.0f, 200.0f);
  for (long row = 0; row < rows; row++) {
    for (int chn = 0; chn < 6; chn++) {
      char text[32];
      std::snprintf(text, sizeof text, "%.4f ", (double)value(random));
      take.motion += text;
    }
    take.motion += "\n";
  }
  takefiles::WriteTake(dir, take, "take.cap");
}

TEST(Reference, StreamedOutputIsByteIdenticalToPlainStdio) {
  struct Case {
    const char *what;
    long rows;
    bool odd;
    bool real;
    std::string overlap;  // the later joint's entry of an overlap take, or none
  } cases[] = {
      {"a realistic take", 3000, false, false, ""},
      {"a take full of odd tokens, short rows and carriage returns", 3000, true, false,
       ""},
      {"a take shaped like an export: six decimals, single spaces, identity corrections",
       3000, false, true, ""},
      {"a later joint's first rotation column is the earlier one's first", 200, false,
       false, takefiles::Entry("b", 2, 6, {"xrot", "xpos", "ypos", "yrot", "zrot"})},
      {"a later joint's first rotation column is the earlier one's middle", 200, false,
       false, takefiles::Entry("b", 3, 6, {"yrot", "xpos", "zrot", "xrot"})},
      {"a later joint's first rotation column is the earlier one's last", 200, false,
       false, takefiles::Entry("b", 4, 6, {"zrot", "yrot", "xrot"})},
  };
  for (const Case &c : cases) {
    TempDir tool, plain;
    for (const TempDir *dir : {&tool, &plain}) {
      if (!c.overlap.empty()) {
        WriteOverlapTake(dir->path, c.overlap, c.rows);
      } else {
        ASSERT_TRUE(c.real ? TakeWriteReal(dir->path, c.rows, 17)
                           : TakeWrite(dir->path, c.rows, 17, c.odd));
      }
    }
    RunResult a = RunTrelvin(tool.path, {"old.bod", "new.bod", "take.cap"});
    RunResult b = RunPlain(plain.path);
    EXPECT_EQ(a.status, 0) << c.what;
    EXPECT_EQ(a.out, b.out) << c.what;
    std::string got = ReadFile(tool / "take.dat"),
                expected = ReadFile(plain / "take.dat");
    EXPECT_EQ(got.size(), expected.size()) << c.what;
    EXPECT_TRUE(got == expected)
        << c.what << ": first difference at byte "
        << std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first -
               got.begin();
  }
}

// Each path of the math kernels the processor offers, forced in turn, converts whole
// takes (the realistic one, one where half the values are odd or special: signed zeros,
// multiples of 90, huge values, NaN, infinities, and one shaped like an export, mostly
// identity corrections) to the plain run's bytes.
TEST(Reference, EveryKernelPathWritesThePlainBytes) {
  struct Case {
    const char *what;
    bool odd;
    TakeShape shape;
  } cases[] = {
      {"realistic", false, TakeShapeBench},
      {"odd", true, TakeShapeBench},
      {"export", false, TakeShapeReal},
  };
  for (const Case &c : cases) {
    TempDir plain;
    ASSERT_TRUE(c.shape == TakeShapeReal ? TakeWriteReal(plain.path, 2000, 23)
                                         : TakeWrite(plain.path, 2000, 23, c.odd));
    const std::string motion = ReadFile(plain / "take.dat");
    ASSERT_EQ(RunPlain(plain.path).status, 0);
    const std::string expected = ReadFile(plain / "take.dat");
    BoHierarchy *hierarchy = TakeHierarchy(23, c.shape);
    for (BoKernelPath path : {BoKernelScalar, BoKernelAvx2, BoKernelAvx512}) {
      if (!BoKernelOffered(path)) continue;
      TempDir dir;
      testsupport::WriteFile(dir / ",take.dat", motion);
      BbFileInfo *in = BoFileCreateInfo((dir / ",take.dat").c_str(), "r");
      BbFileInfo *out = BoFileCreateInfo((dir / "take.dat").c_str(), "w");
      ASSERT_NE(in, nullptr);
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(
          BoMotionConvertUsing(hierarchy, TakeShapeChannels(c.shape), path, in, out),
          BoMotionDone);
      BoFileDeleteInfo(in);
      BoFileDeleteInfo(out);
      const std::string got = ReadFile(dir / "take.dat");
      ASSERT_EQ(got.size(), expected.size()) << "path " << path << ", " << c.what;
      EXPECT_TRUE(got == expected)
          << "path " << path << ", " << c.what << ": first difference at byte "
          << std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin();
    }
    BoHierarchyDelete(hierarchy);
  }
}

}  // namespace
