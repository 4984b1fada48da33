// The streamed conversion against the plain stdio one (getline, sscanf "%f%n",
// fprintf "% 4.2f\t", the library's rotations): on the same take, byte for byte.
#include <algorithm>
#include <string>

#include "BoMotion.h"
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

TEST(Reference, StreamedOutputIsByteIdenticalToPlainStdio) {
  struct Case {
    const char *what;
    long rows;
    bool odd;
    bool real;
  } cases[] = {
      {"a realistic take", 3000, false, false},
      {"a take full of odd tokens, short rows and carriage returns", 3000, true, false},
      {"a take shaped like an export: six decimals, single spaces, identity corrections",
       3000, false, true},
  };
  for (const Case &c : cases) {
    TempDir tool, plain;
    for (const TempDir *dir : {&tool, &plain}) {
      ASSERT_TRUE(c.real ? TakeWriteReal(dir->path, c.rows, 17)
                         : TakeWrite(dir->path, c.rows, 17, c.odd));
    }
    RunResult a = RunTrelvin(tool.path, {"old.bod", "new.bod", "take.cap"});
    RunResult b = RunPlain(plain.path);
    EXPECT_EQ(a.status, 0) << c.what;
    EXPECT_EQ(a.out, b.out) << c.what;
    std::string got = ReadFile(tool / "take.dat"),
                expected = ReadFile(plain / "take.dat");
    ASSERT_EQ(got.size(), expected.size()) << c.what;
    EXPECT_TRUE(got == expected)
        << c.what << ": first difference at byte "
        << std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin();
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
      EXPECT_EQ(BoMotionConvertUsing(hierarchy, TakeShapeChannels(c.shape), path, in, out),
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
