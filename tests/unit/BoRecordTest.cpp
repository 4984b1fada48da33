// The record of a conversion called directly: a file's digest (its text with line ends
// and trailing blanks aside, its lines in the row format, what a conversion would lose),
// the record's file written and read back, and the judgement of a rerun.
#include <cstdio>
#include <filesystem>
#include <string>

#include "BoMotionRows.h"
#include "BoRecord.h"
#include "TestSupport.h"

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

BoRecordDigest DigestOf(const TempDir &dir, const std::string &text, int width = 2) {
  WriteFile(dir / "motion", text);
  BoRecordDigest digest;
  EXPECT_TRUE(BoRecordDigestFile(&digest, dir / "motion",
                                 BO_RECORD_TEXT | BO_RECORD_FORMAT | BO_RECORD_LOSS,
                                 width));
  return digest;
}

// The text hash holds what the numbers are: line ends, trailing blanks and a final
// newline aside, and nothing else.
TEST(BoRecord, TextHashIgnoresOnlyLineEndsAndTrailingBlanks) {
  TempDir dir;
  const std::string written = " 1.00\t-2.50\t\n 3.00\t 4.00\t\n";
  const BoRecordDigest original = DigestOf(dir, written);
  EXPECT_EQ(original.size, static_cast<long long>(written.size()));
  EXPECT_EQ(original.hash.size(), 32u);
  struct Variant {
    const char *what;
    std::string text;
    bool sameText;
  };
  const Variant variants[] = {
      {"Windows line ends", " 1.00\t-2.50\t\r\n 3.00\t 4.00\t\r\n", true},
      {"trailing tabs trimmed", " 1.00\t-2.50\n 3.00\t 4.00\n", true},
      {"no final newline", " 1.00\t-2.50\t\n 3.00\t 4.00\t", true},
      {"trailing blanks added", " 1.00\t-2.50\t  \t\n 3.00\t 4.00\t \n", true},
      {"a value edited", " 1.00\t-2.51\t\n 3.00\t 4.00\t\n", false},
      {"a row removed", " 1.00\t-2.50\t\n", false},
      {"a blank line added", " 1.00\t-2.50\t\n\n 3.00\t 4.00\t\n", false},
      {"an inner tab made a blank", " 1.00 -2.50\t\n 3.00\t 4.00\t\n", false},
      {"a leading blank dropped", "1.00\t-2.50\t\n 3.00\t 4.00\t\n", false},
  };
  for (const Variant &v : variants) {
    const BoRecordDigest digest = DigestOf(dir, v.text);
    EXPECT_NE(digest.hash, original.hash) << v.what;
    EXPECT_EQ(digest.textHash == original.textHash, v.sameText) << v.what;
  }
}

// Lines in trelvin's row format, their trailing blanks aside, against other exports.
TEST(BoRecord, LooksConvertedWhenMostLinesAreInTheRowFormat) {
  TempDir dir;
  struct FormatCase {
    const char *text;
    long long lines, formatted;
    bool looks;
  };
  const FormatCase cases[] = {
      {" 1.00\t-2.50\t\n-0.00\t inf\t\n", 2, 2, true},
      {" 1.00\t-2.50\r\n 3.00\t nan", 2, 2, true},
      {" 1.00\t-2.50\t\n1.6 -2.50\t\n 3.00\t 4.00\t\n", 3, 2, true},
      {"1.000000 -2.500000\n3.000000 4.000000\n", 2, 0, false},
      {"1.00\t2.00\t\n", 1, 0, false},
      {" 1.0\t\n 1.000\t\n 1.00\t\t\n", 3, 1, false},
      {"", 0, 0, false},
  };
  for (const FormatCase &c : cases) {
    const BoRecordDigest digest = DigestOf(dir, c.text);
    EXPECT_EQ(digest.lines, c.lines) << c.text;
    EXPECT_EQ(digest.formatted, c.formatted) << c.text;
    EXPECT_EQ(BoRecordLooksConverted(&digest), c.looks) << c.text;
  }
}

// What a conversion to a row of 3 channels loses, row by row, as it reads numbers: the
// same whether a file is read again for it (the record's digest) or counted by the
// conversion's own row reader as it converts (BoMotionLossCount).
TEST(BoRecord, LossCountsRowsAsTheConversionReadsThem) {
  TempDir dir;
  struct LossCase {
    const char *text;
    long long rows, longRows, wordRows, shortRows, firstRow;
  };
  const LossCase cases[] = {
      {"1 2 3\n-4e1 .5 nan\r\n0x1p3 inf 7", 3, 0, 0, 0, 0},
      {"1 2 3 4\n1 2 3\n", 2, 1, 0, 0, 1},
      {"1 2 3 x\n", 1, 1, 0, 0, 1},
      {"1 2\n1 2 3\n\n", 3, 0, 0, 2, 1},
      {"1 2 3\n1 x 3\n12abc 2 3\n", 3, 0, 2, 0, 2},
      {"1-2 3\n", 1, 0, 0, 0, 0},
      {"1 - 3\n. 2 3\n", 2, 0, 2, 0, 1},
      {"", 0, 0, 0, 0, 0},
  };
  for (const LossCase &c : cases) {
    const BoRecordDigest digest = DigestOf(dir, c.text, 3);
    EXPECT_EQ(digest.loss.rows, c.rows) << c.text;
    EXPECT_EQ(digest.loss.longRows, c.longRows) << c.text;
    EXPECT_EQ(digest.loss.wordRows, c.wordRows) << c.text;
    EXPECT_EQ(digest.loss.shortRows, c.shortRows) << c.text;
    EXPECT_EQ(digest.loss.firstRow, c.firstRow) << c.text;
    // The conversion's count, from rows read one channel wider.
    FILE *stream = std::fopen((dir / "rows").c_str(), "w+");
    ASSERT_NE(stream, nullptr);
    std::fputs(c.text, stream);
    std::rewind(stream);
    BoMotionRows *rows = BoMotionRowsCreate(stream, 4);
    ASSERT_NE(rows, nullptr);
    float channels[5];
    BoMotionRowInfo info;
    BoMotionLoss counted;
    while (BoMotionRowsNext(rows, channels, &info) == BoMotionRowRead)
      BoMotionLossCount(&counted, &info, 3);
    BoMotionRowsDelete(rows);
    std::fclose(stream);
    EXPECT_EQ(counted.rows, c.rows) << c.text;
    EXPECT_EQ(counted.longRows, c.longRows) << c.text;
    EXPECT_EQ(counted.wordRows, c.wordRows) << c.text;
    EXPECT_EQ(counted.shortRows, c.shortRows) << c.text;
    EXPECT_EQ(counted.firstRow, c.firstRow) << c.text;
  }
}

BoRecord SomeRecord() {
  BoRecord record;
  record.tool = "1.0.0";
  record.motion = "walk.dat";
  record.recordingSize = 10;
  record.recordingHash = std::string(32, 'a');
  record.outputSize = 20;
  record.outputHash = std::string(32, 'b');
  record.outputTextHash = std::string(32, 'c');
  record.oldBodyHash = std::string(32, 'd');
  record.newBodyHash = std::string(32, 'e');
  record.captureHash = std::string(32, 'f');
  record.settings = "scale 0.5";
  return record;
}

// Written under a name of its own (never one a killed run's leftovers have), read back
// whole; one cut short, of another motion file, or missing counts as none.
TEST(BoRecord, WrittenAndReadBack) {
  TempDir dir;
  const std::string motion = dir / "walk.dat";
  EXPECT_EQ(BoRecordPath(motion), dir / ".trelvin.walk.dat");
  EXPECT_EQ(BoRecordPath("walk.dat"), ".trelvin.walk.dat");
  BoRecord none;
  EXPECT_FALSE(BoRecordRead(&none, motion));

  const BoRecord written = SomeRecord();
  ASSERT_TRUE(BoRecordWrite(&written, motion));
  EXPECT_FALSE(Exists(dir / ".trelvin~walk.dat"));
  BoRecord read;
  ASSERT_TRUE(BoRecordRead(&read, motion));
  EXPECT_EQ(read.recordingHash, written.recordingHash);
  EXPECT_EQ(read.outputSize, written.outputSize);
  EXPECT_EQ(read.outputTextHash, written.outputTextHash);
  EXPECT_EQ(read.captureHash, written.captureHash);
  EXPECT_EQ(read.settings, written.settings);

  const std::string text = ReadFile(dir / ".trelvin.walk.dat");
  WriteFile(dir / ".trelvin.walk.dat", text.substr(0, text.size() - 4));
  EXPECT_FALSE(BoRecordRead(&read, motion)) << "cut short";
  std::filesystem::rename(dir / ".trelvin.walk.dat", dir / ".trelvin.jump.dat");
  WriteFile(dir / ".trelvin.jump.dat", text);
  EXPECT_FALSE(BoRecordRead(&read, dir / "jump.dat")) << "another motion file's";
}

// The judgement of a rerun from the digests of the two files.
TEST(BoRecord, JudgeTellsEachStandingApart) {
  const BoRecord record = SomeRecord();
  BoRecordDigest aside;
  aside.size = 10;
  aside.hash = record.recordingHash;
  BoRecordDigest output;
  output.size = 20;
  output.hash = record.outputHash;
  output.textHash = record.outputTextHash;
  BoRecordDigest reformatted = output;  // other bytes, the same numbers
  reformatted.size = 22;
  reformatted.hash = std::string(32, '1');
  BoRecordDigest edited;  // in the row format
  edited.size = 20;
  edited.hash = edited.textHash = std::string(32, '2');
  edited.lines = edited.formatted = 2;
  BoRecordDigest recording = edited;  // an export of another shape
  recording.formatted = 0;
  BoRecordDigest again = aside;  // the recording put back

  BoRecord otherBody = record;
  otherBody.newBodyHash = std::string(32, '9');
  BoRecord otherSettings = record;
  otherSettings.settings = "";
  BoRecordDigest otherAside = aside;
  otherAside.hash = std::string(32, '3');
  struct JudgeCase {
    const char *what;
    const BoRecordDigest *motion, *aside;
    const BoRecord *now;
    BoRecordState state;
  };
  const JudgeCase cases[] = {
      {"untouched", &output, &aside, &record, BoRecordUntouched},
      {"other bytes, same numbers", &reformatted, &aside, &record, BoRecordUntouched},
      {"other bodies", &output, &aside, &otherBody, BoRecordOtherInputs},
      {"other settings", &reformatted, &aside, &otherSettings, BoRecordOtherInputs},
      {"edited", &edited, &aside, &record, BoRecordChanged},
      {"a new recording", &recording, &aside, &record, BoRecordNewRecording},
      {"the recording again", &again, &aside, &record, BoRecordRecording},
      {"another moved-aside file", &output, &otherAside, &record, BoRecordNone},
  };
  for (const JudgeCase &c : cases)
    EXPECT_EQ(BoRecordJudge(&record, c.motion, c.aside, c.now), c.state) << c.what;
}

}  // namespace
