// The run's readers as a module: what they note of the lines they skip.
#include <string>

#include "BoRun.h"
#include "TakeFiles.h"
#include "TestSupport.h"

using testsupport::TempDir;

namespace {

// A capture file naming an unknown joint on every line: the notes are kept only when
// asked for, and only up to the limit; the rest are counted, so the readers' memory does
// not grow with the file.
TEST(BoRunNotes, KeptWhenAskedAndOnlyUpToTheLimit) {
  struct Case {
    bool keepNotes;
    int lines;
    size_t kept;
    long long dropped;
  } cases[] = {
      {false, 3, 0, 0},
      {true, 3, 3, 0},
      {true, BO_RUN_MAX_NOTES, BO_RUN_MAX_NOTES, 0},
      {true, BO_RUN_MAX_NOTES + 25, BO_RUN_MAX_NOTES, 25},
  };
  TempDir dir;
  filetext::WriteFile(dir / "body.bod", takefiles::Site("hip", "0 0 0 0 0 0"));
  const std::string body = dir / "body.bod", capture = dir / "walk.cap";
  for (const Case &c : cases) {
    std::string text;
    for (int i = 0; i < c.lines; i++) text += "object joint body.hp\n";
    filetext::WriteFile(capture, text);
    BoRun run;
    run.keepNotes = c.keepNotes;
    ASSERT_EQ(BoRunReadBodies(&run, body.c_str(), body.c_str()), BoRunDone);
    ASSERT_EQ(BoRunReadCapture(&run, capture.c_str()), BoRunDone);
    EXPECT_EQ(run.notes.size(), c.kept) << c.keepNotes << " " << c.lines;
    EXPECT_EQ(run.notesDropped, c.dropped) << c.keepNotes << " " << c.lines;
    if (!run.notes.empty()) {
      EXPECT_EQ(run.notes[0].kind, BoRunUnknownJoint);
      EXPECT_EQ(run.notes[0].name, "hp");
      EXPECT_EQ(run.notes[0].line, 1);
    }
    BoRunRelease(&run);
  }
}

}  // namespace
