// One take's report in process.
#include <filesystem>
#include <string>

#include "BoReport.h"
#include "TakeFiles.h"
#include "TestSupport.h"

using takefiles::Site;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// What BoReportRelease gives back, in-process: every list empty, no rows kept.
TEST(BoReport, ReleaseEmptiesEveryList) {
  TempDir dir;
  std::filesystem::copy(std::string(TRELVIN_SOURCE_DIR) + "/examples", dir.path);
  // A new-body site the old body lacks: an ignored line, a finding, a joint without
  // motion.
  WriteFile(dir / "new.bod", ReadFile(dir / "new.bod") + Site("tail", "0 0 0 0 0 0"));
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  BoReport report;
  testing::internal::CaptureStdout();
  const int status =
      BoReportWrite(&report, "old.bod", "new.bod", "walk.cap", nullptr, "f.json");
  testing::internal::GetCapturedStdout();
  std::filesystem::current_path(cwd);
  ASSERT_EQ(status, 0);
  EXPECT_FALSE(report.joints.empty());
  EXPECT_FALSE(report.ignored.empty());
  EXPECT_FALSE(report.findings.empty());
  EXPECT_FALSE(report.noMotion.empty());
  EXPECT_FALSE(report.take.columns.empty());
  BoReportRelease(&report);
  EXPECT_TRUE(report.joints.empty());
  EXPECT_TRUE(report.ignored.empty());
  EXPECT_TRUE(report.findings.empty());
  EXPECT_TRUE(report.noMotion.empty());
  EXPECT_TRUE(report.take.columns.empty());
  EXPECT_TRUE(report.take.joints.empty());
  EXPECT_EQ(report.take.rows, 0);
  EXPECT_EQ(report.inputs.hierarchy, nullptr);
  BoReportRelease(&report);  // a second time does nothing
}

}  // namespace
