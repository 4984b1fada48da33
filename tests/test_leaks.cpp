// The destroyers give back everything their creators and users allocated. These cases
// exercise every record that has a destroyer, on its ordinary and its failure paths;
// the sanitized build runs them with leak detection on, so a block left unreachable
// fails that run.
#include <string>

#include "BbVector.h"
#include "BoFileIO.h"
#include "BoMotion.h"
#include "BoRun.h"
#include "BoSkeleton.h"
#include "BoXform.h"
#include "TestSupport.h"

using testsupport::StdoutCapture;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// A hierarchy of one joint with rotation channels zrot yrot xrot in columns 1 to 3.
BoHierarchy *OneJointHierarchy() {
  BoHierarchy *hierarchy = BoHierarchyCreate();
  BoJoint *joint = BoJointCreate("hip");
  joint->firstChannel = 1;
  joint->lastChannel = 3;
  joint->Channels[0] = 5;
  joint->Channels[1] = 4;
  joint->Channels[2] = 3;
  BoHierarchyAddJoint(hierarchy, joint);
  return hierarchy;
}

TEST(Destroyers, FileRecordsOnEveryPath) {
  TempDir dir;
  WriteFile(dir / "walk.bod", "a\nb\nc");
  StdoutCapture capture;
  capture.Start();
  BbFileInfo *read = BoFileCreateInfo((dir / "walk.bod").c_str(), "r");
  while (read != nullptr && BoFileReadLine(read) == BoFileLine) {
  }
  BbFileInfo *write = BoFileCreateInfo((dir / "out.dat").c_str(), "w");
  // A failed open, with and without a search over registered directories (none are
  // registered here), releases the half-made record itself.
  BbFileInfo *missing = BoFileCreateInfo((dir / "missing.bod").c_str(), "r");
  BbFileInfo *missingObject = BoFileCreateInfo((dir / "missing.obj").c_str(), "r");
  // A read error leaves the record valid for its destroyer.
  BbFileInfo *directory = BoFileCreateInfo(dir.path.c_str(), "r");
  BoFileReadResult failed = directory ? BoFileReadLine(directory) : BoFileLine;
  std::string out = capture.Stop();
  ASSERT_NE(read, nullptr);
  ASSERT_NE(write, nullptr);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(missingObject, nullptr);
  ASSERT_NE(directory, nullptr);
  EXPECT_EQ(failed, BoFileError);
  EXPECT_EQ(read->line, 3);
  BoFileDeleteInfo(read);
  BoFileDeleteInfo(write);
  BoFileDeleteInfo(directory);
  BoFileDeleteInfo(nullptr);
}

TEST(Destroyers, TransformRecordsAndTheirCopies) {
  BoXform *xform = BoXformCreate();
  ASSERT_NE(xform, nullptr);
  BoXformSetRotate(xform, BbVector{{1.0f, 2.0f, 3.0f}}, 1);
  BoXform *copy = BoXformCopy(xform);
  ASSERT_NE(copy, nullptr);
  BoXformDelete(xform);
  BoXformDelete(copy);
  BoXformDelete(nullptr);
}

TEST(Destroyers, ListsAfterGrowingAndEmpty) {
  BbMVectors *vectors = BbMVectorsCreate();
  BbMIntegers *integers = BbMIntegersCreate();
  for (int index : {0, 5, 2, 100, 1000}) {
    BbMVectorSet1(vectors, index, BbVector{{1.0f, 2.0f, 3.0f}});
    BbMIntegerSet1(integers, index, index);
  }
  EXPECT_EQ(BbMVectorGetNum(vectors), 1001);
  EXPECT_EQ(BbMIntegerGetNum(integers), 1001);
  BbMVectorsDelete(vectors);
  BbMIntegersDelete(integers);
  BbMVectorsDelete(BbMVectorsCreate());
  BbMIntegersDelete(BbMIntegersCreate());
}

TEST(Destroyers, EveryTokenOfGetstringIsTheCallers) {
  char line[] = "  abc,,def , ghi\n";
  std::string joined;
  int offset = 0;
  const int length = static_cast<int>(sizeof line) - 1;
  while (offset < length) {
    int characters = 0;
    char *token = getstring(line + offset, ',', &characters);
    ASSERT_NE(token, nullptr);
    joined += std::string(token) + "|";
    std::free(token);
    offset += characters;
  }
  EXPECT_EQ(joined, "abc|def |ghi|");
  char empty[] = "";
  int characters = 0;
  std::free(getstring(empty, ' ', &characters));
  EXPECT_EQ(characters, 1);
}

// The conversion allocates its row, plan and block buffers once and frees them at every
// end: a completed run (with a line longer than the input block, which grows it), a
// read error, the widest row it takes, and one channel more, too wide to allocate.
TEST(Destroyers, ConversionBuffersOnEveryEnd) {
  TempDir dir;
  std::string longLine(3 << 20, ' ');
  longLine += "10 20 30\n";
  WriteFile(dir / "in.dat", "1 2 3\n" + longLine + "4 5 6");
  WriteFile(dir / "short.dat", "1 2 3\n");
  struct Case {
    const char *what;
    std::string input;
    int totalChannels;
    BoMotionResult result;
  } cases[] = {
      {"completed", dir / "in.dat", 3, BoMotionDone},
      {"read error", dir.path, 3, BoMotionReadError},
      {"the widest row", dir / "short.dat", BO_MOTION_MAX_CHANNELS, BoMotionDone},
      {"too wide", dir / "in.dat", BO_MOTION_MAX_CHANNELS + 1, BoMotionNoRow},
  };
  for (const Case &c : cases) {
    StdoutCapture capture;
    capture.Start();
    BbFileInfo *in = BoFileCreateInfo(c.input.c_str(), "r");
    BbFileInfo *out = BoFileCreateInfo((dir / "out.dat").c_str(), "w");
    BoHierarchy *hierarchy = OneJointHierarchy();
    BoMotionResult result = BoMotionDone;
    if (in != nullptr && out != nullptr)
      result = BoMotionConvert(hierarchy, c.totalChannels, in, out);
    capture.Stop();
    BoHierarchyDelete(hierarchy);
    ASSERT_NE(in, nullptr) << c.what;
    ASSERT_NE(out, nullptr) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
    BoFileDeleteInfo(in);
    BoFileDeleteInfo(out);
  }
}

TEST(Destroyers, HierarchyWithJointsAndTheirTransforms) {
  BoHierarchy *hierarchy = OneJointHierarchy();
  BoJoint *withFrames = BoJointCreate("knee");
  BoJointCreateXforms(withFrames, 4);
  BoHierarchyAddJoint(hierarchy, withFrames);
  BoJoint *noFrames = BoJointCreate("ankle");
  BoJointCreateXforms(noFrames, 0);
  BoHierarchyAddJoint(hierarchy, noFrames);
  BoHierarchyDelete(hierarchy);
  BoHierarchyDelete(BoHierarchyCreate());
  BoHierarchyDelete(nullptr);
}

// The lowest descriptor free in this process.
int LowestFreeFd() {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  close(fd);
  return fd;
}

// A run gives back everything it made, memory and descriptors, at every end: completed,
// converted again from the moved-aside file, and each kind of failure.
TEST(Destroyers, RunOnEveryEnd) {
  TempDir dir;
  const std::string body = "bgnsite\nname hip\nxfm 0 0 0 10 0 0\nendsite\n";
  const std::string capture = "bgninput\nfilename " + (dir / "walk.dat") +
                              "\nendinput\nobject joint body.hip\n"
                              "capture c 1 3\nbgntracks\nzrot\nyrot\nxrot\nendtracks\n";
  struct Case {
    const char *what;
    std::string capture;  // the capture file's path
    std::string text;     // its text, when written
    int status;
  } cases[] = {
      {"completed", dir / "walk.cap", capture, 0},
      {"rerun", dir / "walk.cap", capture, 0},
      {"missing capture file", dir / "missing.cap", "", 0},
      {"capture file unreadable", dir.path, "", 1},
      {"no filename line", dir / "none.cap", "object joint body.hip\n", 0},
      {"no motion file", dir / "other.cap",
       "bgninput\nfilename " + (dir / "other.dat") + "\nendinput\n", 0},
  };
  WriteFile(dir / "old.bod", body);
  WriteFile(dir / "new.bod", body);
  WriteFile(dir / "walk.dat", "1 2 3\n4 5 6\n");
  const std::string oldBody = dir / "old.bod", newBody = dir / "new.bod";
  for (const Case &c : cases) {
    if (!c.text.empty()) WriteFile(c.capture, c.text);
    StdoutCapture out;
    out.Start();
    // Descriptors too: a file the run leaves open moves the lowest free one.
    const int freeFd = LowestFreeFd();
    BoRun run;
    const int status =
        BoRunRetarget(&run, oldBody.c_str(), newBody.c_str(), c.capture.c_str());
    BoRunRelease(&run);
    BoRunRelease(&run);  // a second release finds nothing left
    const int freeAfter = LowestFreeFd();
    out.Stop();
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(freeAfter, freeFd) << c.what << ": a descriptor is not given back";
  }
}

}  // namespace
