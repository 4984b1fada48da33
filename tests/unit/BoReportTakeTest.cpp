// The recording and its conversion read side by side.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "BoKernel.h"
#include "BoMotion.h"
#include "BoMotionPlan.h"
#include "BoMotionText.h"
#include "BoReportTake.h"
#include "BoRun.h"
#include "GbTransform.h"
#include "TakeGen.h"
#include "TestSupport.h"

using testsupport::StreamOf;
using testsupport::TempDir;

namespace {

// A rotation of turns about the given axes, composed as the report composes them, with
// the sines and cosines of the conversion's kernel.
BoReportRotation Turns(const std::vector<std::pair<float, char>> &turns) {
  BoReportRotation result = BoReportRotationIdentity();
  for (const auto &[angle, axis] : turns) {
    float sine, cosine;
    BoKernelSineCosine(BoKernelScalar, &angle, 1, &sine, &cosine);
    BoReportRotationTurn(&result, sine, cosine, axis);
  }
  return result;
}

// The pose change: the angle between the recorded and the converted rotation, exact at
// 0, 90 and 180 degrees, and the same after a common turn.
TEST(BoReportTake, TurnBetweenRotations) {
  struct Case {
    float angle;
    char axis;
    double turn;
    double within;  // exact where sine and cosine are
  } cases[] = {{0.0f, 'z', 0.0, 0.0},
               {90.0f, 'z', 90.0, 0.0},
               {180.0f, 'x', 180.0, 0.0},
               {-90.0f, 'y', 90.0, 0.0},
               {30.0f, 'x', 30.0, 1e-5}};
  for (const Case &c : cases) {
    const BoReportRotation a = BoReportRotationIdentity(), b = Turns({{c.angle, c.axis}});
    EXPECT_NEAR(BoReportRotationAngle(&a, &b), c.turn, c.within) << c.angle << c.axis;
    const BoReportRotation a2 = Turns({{40.0f, 'y'}}),
                           b2 = Turns({{c.angle, c.axis}, {40.0f, 'y'}});
    EXPECT_NEAR(BoReportRotationAngle(&b2, &a2), c.turn, 1e-4) << "after a common turn";
  }
}

// Two triples of Z-Y-X angles of one rotation, as trelvin may write them, are no turn:
// the angle is that of the rotation between them, not of their differences.
TEST(BoReportTake, TwoTriplesOfOneRotationDifferByNone) {
  const std::vector<std::pair<float, char>> cases[][2] = {
      {{{180.0f, 'z'}, {0.0f, 'y'}, {0.0f, 'x'}},
       {{-180.0f, 'z'}, {0.0f, 'y'}, {0.0f, 'x'}}},
      {{{10.0f, 'z'}, {95.0f, 'y'}, {20.0f, 'x'}},
       {{-170.0f, 'z'}, {85.0f, 'y'}, {-160.0f, 'x'}}},
      {{{0.0f, 'z'}, {0.0f, 'y'}, {180.0f, 'x'}},
       {{180.0f, 'z'}, {180.0f, 'y'}, {0.0f, 'x'}}},
  };
  for (const auto &c : cases) {
    const BoReportRotation a = Turns(c[0]), b = Turns(c[1]);
    EXPECT_NEAR(BoReportRotationAngle(&a, &b), 0.0, 1e-4)
        << c[0][0].first << " " << c[0][1].first << " " << c[0][2].first;
  }
}

// The report's rotations are the library's (GbXformRotateDeg composes onto a float
// matrix, M <- W x M), element for element within the floats' rounding, whatever the
// axes and their order.
TEST(BoReportTake, RotationsComposeAsTheLibraryComposesThem) {
  const std::vector<std::pair<float, char>> cases[] = {
      {{30.0f, 'x'}},
      {{-75.5f, 'y'}},
      {{123.25f, 'z'}},
      {{10.0f, 'z'}, {95.0f, 'y'}, {-20.0f, 'x'}},
      {{170.0f, 'x'}, {-45.0f, 'y'}, {60.0f, 'x'}, {33.0f, 'z'}},
  };
  for (const auto &turns : cases) {
    BbMatrix library = BbMxIdent();
    for (const auto &[angle, axis] : turns) GbXformRotateDeg(&library, angle, axis);
    const BoReportRotation report = Turns(turns);
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++)
        EXPECT_NEAR(report.m[r][c], library.mx[r][c], 1e-6)
            << turns.size() << " turns, element " << r << c;
  }
}

// One joint of three rotation slots, z, y and x in columns 1 to 3 (written back to the
// same columns), its angle about z traced: the take as BoReport sets it up.
void SetUpOneJoint(BoReportTake *take, long long rows, int bins) {
  BoReportTakeSetUp(take, rows, bins, 3, 1);
  BoReportTakeColumn column;
  column.column = 1;
  column.joint = 0;
  column.axis = 'z';
  take->columns.push_back(column);
  BoReportTakeJoint &joint = take->joints[0];
  joint.yColumn = 2;
  joint.slotColumns = {1, 2, 3};
  joint.slotAxes = {'z', 'y', 'x'};
  joint.zyxColumns[0] = 1;
  joint.zyxColumns[1] = 2;
  joint.zyxColumns[2] = 3;
}

// The recording and its conversion read in step: rows of each shape counted, jumps of
// the converted angle told apart by the recording's, gimbal rows and their runs, the
// largest change wrapped into +-180, each bin's range.
TEST(BoReportTake, ReadTracesBothFilesRowByRow) {
  typedef std::vector<long long> Rows;
  typedef std::vector<std::pair<long long, long long>> Ranges;
  // clang-format off
  struct Case {
    const char *what;
    std::string recording, converted;
    long long rows;
    int bins;
    Rows shortRows, wordRows, longRows;
    int droppedLast;
    Rows jumps, madeJumps, recordedJumps;
    bool changed;
    double largestChange;
    Ranges gimbal;
    float recordedMin, recordedMax, convertedMin, convertedMax;  // of bin 0
  } cases[] = {
      {"rows short, cut by a word, and long",
       "1 2 3\n4\n5 x\n7 8 9 10 11\n", "1 2 3\n4 0 0\n5 0 0\n7 8 9\n", 4, 4,
       {2}, {3}, {4}, 5, {}, {}, {}, false, 0.0, {}, 1, 1, 1, 1},
      {"a jump made by the conversion", "0 0 0\n0 0 0\n", "170 0 0\n-170 0 0\n", 2, 2,
       {}, {}, {}, 0, {2}, {2}, {}, true, 170.0, {}, 0, 0, 170, 170},
      {"a jump already in the recording", "170 0 0\n-170 0 0\n", "170 0 0\n-170 0 0\n", 2, 2,
       {}, {}, {}, 0, {2}, {}, {2}, false, 0.0, {}, 170, 170, 170, 170},
      {"recorded steps of exactly 180 that turn nothing: the jump is made", "0 0 0\n180 180 180\n",
       "170 0 0\n-170 0 0\n", 2, 2,
       {}, {}, {}, 0, {2}, {2}, {}, true, 170.0, {}, 0, 0, 170, 170},
      {"a change across +-180 is small", "179 0 0\n", "-179 0 0\n", 1, 1,
       {}, {}, {}, 0, {}, {}, {}, true, 2.0, {}, 179, 179, -179, -179},
      {"gimbal rows from 89 degrees, in runs", "0 0 0\n0 0 0\n0 0 0\n0 0 0\n",
       "0 89 0\n0 88.9 0\n0 -89 0\n0 -90 0\n", 4, 4,
       {}, {}, {}, 0, {}, {}, {}, false, 0.0, {{1, 1}, {3, 4}}, 0, 0, 0, 0},
      {"a zero whose sign the written text shows is a change", "-0.001 0 0\n", "0 0 0\n", 1, 1,
       {}, {}, {}, 0, {}, {}, {}, true, 0.001, {}, -0.001f, -0.001f, 0, 0},
      {"rows gathered into one bin", "1 0 0\n5 0 0\n-2 0 0\n", "2 0 0\n6 0 0\n-3 0 0\n", 3, 1,
       {}, {}, {}, 0, {}, {}, {}, true, 1.0, {}, -2, 5, -3, 6},
  };
  // clang-format on
  for (const Case &c : cases) {
    FILE *recording = StreamOf(c.recording);
    FILE *converted = StreamOf(c.converted);
    ASSERT_NE(recording, nullptr);
    ASSERT_NE(converted, nullptr);
    BoReportTake take;
    SetUpOneJoint(&take, c.rows, c.bins);
    EXPECT_TRUE(BoReportTakeRead(&take, recording, converted)) << c.what;
    std::fclose(recording);
    std::fclose(converted);
    EXPECT_EQ(take.shortRows.first, c.shortRows) << c.what;
    EXPECT_EQ(take.wordRows.first, c.wordRows) << c.what;
    EXPECT_EQ(take.longRows.first, c.longRows) << c.what;
    EXPECT_EQ(take.droppedLast, c.droppedLast) << c.what;
    const BoReportTakeColumn &column = take.columns[0];
    EXPECT_EQ(column.jumps.first, c.jumps) << c.what;
    EXPECT_EQ(column.madeJumps.first, c.madeJumps) << c.what;
    EXPECT_EQ(column.recordedJumps.first, c.recordedJumps) << c.what;
    EXPECT_EQ(column.changed, c.changed) << c.what;
    EXPECT_NEAR(column.largestChange, c.largestChange, 1e-4) << c.what;
    const BoReportTakeJoint &joint = take.joints[0];
    Ranges gimbal;
    for (const BoReportTakeRange &range : joint.gimbalRanges)
      gimbal.push_back({range.first, range.last});
    EXPECT_EQ(gimbal, c.gimbal) << c.what;
    EXPECT_EQ(joint.gimbalRangeCount, static_cast<long long>(c.gimbal.size())) << c.what;
    ASSERT_EQ(column.recordedMin.size(), static_cast<size_t>(c.bins)) << c.what;
    EXPECT_EQ(column.recordedMin[0], c.recordedMin) << c.what;
    EXPECT_EQ(column.recordedMax[0], c.recordedMax) << c.what;
    EXPECT_EQ(column.convertedMin[0], c.convertedMin) << c.what;
    EXPECT_EQ(column.convertedMax[0], c.convertedMax) << c.what;
  }
}

// A conversion that cannot be read: the read says so.
TEST(BoReportTake, ReadReportsAFailedRead) {
  TempDir dir;
  FILE *recording = StreamOf("1 2 3\n");
  FILE *folder = std::fopen(dir.path.c_str(), "r");
  ASSERT_NE(recording, nullptr);
  ASSERT_NE(folder, nullptr);
  BoReportTake take;
  SetUpOneJoint(&take, 1, 1);
  EXPECT_FALSE(BoReportTakeRead(&take, recording, folder));
  std::fclose(recording);
  std::fclose(folder);
}

// The value as trelvin writes it and the reader reads it back: the formatter and the
// scanner themselves, over floats of every exponent and sign, the ties of the rounding,
// signed zeros, and the values past the quick way (large, infinite, NaN).
TEST(BoReportTake, AsWrittenIsTheTextReadBack) {
  std::vector<float> values = {
      0.0f,      -0.0f, 0.005f, -0.005f,     0.125f, -0.125f, 0.375f,   179.995f,
      -179.995f, 1e6f,  -1e6f,  1000000.06f, 3e7f,   -3e38f,  INFINITY, -INFINITY,
      NAN,       -NAN,  1e-45f, 0.0049999f,  89.99f, -90.005f};
  for (uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 4099) {
    const uint32_t pattern = static_cast<uint32_t>(bits);
    float value;
    std::memcpy(&value, &pattern, sizeof value);
    values.push_back(value);
  }
  for (int hundredths = -36000; hundredths <= 36000; hundredths += 7)
    values.push_back(static_cast<float>(hundredths) / 100.0f + 0.005f);
  int wrong = 0;
  for (float value : values) {
    char text[BO_MOTION_FORMAT_MAX];
    const int length = BoMotionFormatFloat(text, value);
    float expected = 0.0f;
    BoMotionScanFloat(text, text + length, &expected);
    const float got = BoReportTakeAsWritten(value);
    uint32_t a, b;
    std::memcpy(&a, &expected, sizeof a);
    std::memcpy(&b, &got, sizeof b);
    if (a != b && !(std::isnan(expected) && std::isnan(got)) && wrong++ < 10)
      ADD_FAILURE() << "value " << value << " (" << std::string(text, length)
                    << "): the text reads back as bits " << std::hex << a << ", not "
                    << b;
  }
  EXPECT_EQ(wrong, 0);
}

// Converting while reading traces exactly what reading the recording beside trelvin's
// own conversion of it traces, and writes that conversion byte for byte: on generated
// takes of the benchmark's shape, plain and with values of every odd shape (short rows,
// signed zeros, huge values, inf, nan).
TEST(BoReportTake, ConvertingWhileReadingTracesWhatTheWrittenConversionGives) {
  for (bool odd : {false, true}) {
    TempDir dir;
    ASSERT_TRUE(TakeWrite(dir.path, 600, 7, odd));
    BoRunInputs inputs;
    ASSERT_EQ(
        BoRunReadBodies(&inputs, (dir / "old.bod").c_str(), (dir / "new.bod").c_str()),
        BoRunDone);
    ASSERT_EQ(BoRunReadCapture(&inputs, (dir / "take.cap").c_str()), BoRunDone);
    const int width = inputs.totalChannels;
    // Every rotation column traced, each joint's pose too, as the report sets them up.
    auto setUp = [&](BoReportTake *take) {
      const int njoints = BoHierarchyGetNumJoints(inputs.hierarchy);
      BoReportTakeSetUp(take, 600, 100, width, njoints);
      for (int j = 0; j < njoints; j++) {
        BoJointSlot slots[BO_JOINT_SLOTS];
        const int count =
            BoJointGetSlots(BoHierarchyGetJoint(inputs.hierarchy, j), slots);
        BoReportTakeJoint &joint = take->joints[static_cast<size_t>(j)];
        for (int i = 0; i < count; i++) {
          const int chn = slots[i].column;
          if (chn < 1 || chn > width || !BoChannelIsRotation(slots[i].code)) continue;
          const char axis = BoChannelAxis(slots[i].code);
          joint.slotColumns.push_back(chn);
          joint.slotAxes.push_back(axis);
          if (joint.zyxColumns['z' - axis] == 0) joint.zyxColumns['z' - axis] = chn;
          if (axis == 'y' && joint.yColumn == 0) joint.yColumn = chn;
          BoReportTakeColumn column;
          column.column = chn;
          column.joint = j;
          column.axis = axis;
          take->columns.push_back(column);
        }
      }
    };
    BbFileInfo *recording = BoFileCreateInfo((dir / "take.dat").c_str(), "r");
    ASSERT_NE(recording, nullptr);
    BbFileInfo written = {};
    written.stream = std::tmpfile();
    ASSERT_EQ(BoMotionConvert(inputs.hierarchy, width, recording, &written),
              BoMotionDone);
    BoReportTake expected, got;
    setUp(&expected);
    setUp(&got);
    std::rewind(recording->stream);
    std::rewind(written.stream);
    ASSERT_TRUE(BoReportTakeRead(&expected, recording->stream, written.stream));
    std::rewind(recording->stream);
    FILE *converted = std::tmpfile();
    BoMotionPlan *plan = BoMotionPlanCreate(inputs.hierarchy, width, BoKernelBest());
    ASSERT_EQ(BoReportTakeConvert(&got, recording->stream, plan, nullptr, converted),
              BoReportTakeDone);
    BoMotionPlanDelete(plan);
    EXPECT_EQ(testsupport::ReadStream(converted), testsupport::ReadStream(written.stream))
        << "odd " << odd;
    std::fclose(converted);
    std::fclose(written.stream);
    BoFileDeleteInfo(recording);
    BoRunReleaseInputs(&inputs);

    ASSERT_EQ(got.columns.size(), expected.columns.size());
    for (size_t c = 0; c < got.columns.size(); c++) {
      const BoReportTakeColumn &a = expected.columns[c], &b = got.columns[c];
      EXPECT_EQ(a.recordedMin, b.recordedMin) << "odd " << odd << " column " << a.column;
      EXPECT_EQ(a.recordedMax, b.recordedMax) << "odd " << odd << " column " << a.column;
      EXPECT_EQ(a.convertedMin, b.convertedMin)
          << "odd " << odd << " column " << a.column;
      EXPECT_EQ(a.convertedMax, b.convertedMax)
          << "odd " << odd << " column " << a.column;
      EXPECT_EQ(a.jumps.count, b.jumps.count) << "odd " << odd << " column " << a.column;
      EXPECT_EQ(a.madeJumps.first, b.madeJumps.first) << "odd " << odd;
      EXPECT_EQ(a.changed, b.changed) << "odd " << odd << " column " << a.column;
      EXPECT_EQ(a.largestChange, b.largestChange)
          << "odd " << odd << " column " << a.column;
    }
    for (size_t j = 0; j < got.joints.size(); j++) {
      EXPECT_EQ(expected.joints[j].gimbalRows, got.joints[j].gimbalRows) << "odd " << odd;
      EXPECT_EQ(expected.joints[j].poseChange, got.joints[j].poseChange)
          << "odd " << odd << " joint " << j;
    }
    EXPECT_EQ(expected.shortRows.count, got.shortRows.count);
    EXPECT_EQ(expected.wordRows.count, got.wordRows.count);
  }
}

}  // namespace
