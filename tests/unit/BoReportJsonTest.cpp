// The JSON emitter.
#include <cmath>
#include <cstdio>

#include "BoReportJson.h"
#include "TestSupport.h"

namespace {

// The emitter places commas and brackets itself and refuses what would not parse.
TEST(BoReportJson, JsonEmitter) {
  // A temporary file can be rewound and read back after writing, so the emitted text is compared
  // as a whole.
  FILE *out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  BoJson json = BoJsonCreate(out);
  // The expected text shows what true asks for: members one per line, indented by two spaces. The
  // array "a", opened without true, stays on one line.
  BoJsonOpenObject(&json, true);
  BoJsonKey(&json, "a");
  BoJsonOpenArray(&json);
  BoJsonInteger(&json, 1);
  // -0.001 comes out as 0.00: two decimals, with no sign on a value that rounds to zero. NaN comes
  // out as null.
  BoJsonFixed(&json, -0.001);
  BoJsonFixed(&json, NAN);
  BoJsonBool(&json, true);
  BoJsonClose(&json);
  BoJsonKey(&json, "b");
  BoJsonOpenArray(&json, true);
  BoJsonClose(&json);
  BoJsonClose(&json);
  EXPECT_TRUE(BoJsonEnd(&json));
  std::rewind(out);
  char text[256] = {};
  // text is zero-filled and at most 255 bytes are read, so the buffer stays terminated for
  // EXPECT_STREQ.
  EXPECT_GT(std::fread(text, 1, sizeof text - 1, out), 0u);
  std::fclose(out);
  EXPECT_STREQ(text, "{\n  \"a\": [1, 0.00, null, true],\n  \"b\": []\n}\n");

  // Each case makes one run of calls whose text would not parse.
  struct Misuse {
    const char *what;
    void (*calls)(BoJson *);
  } misuses[] = {
      {"a value where a key is due",
       [](BoJson *j) {
         BoJsonOpenObject(j);
         BoJsonInteger(j, 1);
         BoJsonClose(j);
       }},
      {"a key in an array",
       [](BoJson *j) {
         BoJsonOpenArray(j);
         BoJsonKey(j, "k");
         BoJsonClose(j);
       }},
      {"a container left open", [](BoJson *j) { BoJsonOpenArray(j); }},
      {"a close too many",
       [](BoJson *j) {
         BoJsonOpenArray(j);
         BoJsonClose(j);
         BoJsonClose(j);
       }},
      {"two documents",
       [](BoJson *j) {
         BoJsonNull(j);
         BoJsonNull(j);
       }},
      {"a key without its value",
       [](BoJson *j) {
         BoJsonOpenObject(j);
         BoJsonKey(j, "k");
         BoJsonClose(j);
       }},
  };
  for (const Misuse &m : misuses) {
    FILE *sink = std::tmpfile();
    BoJson bad = BoJsonCreate(sink);
    m.calls(&bad);
    // Only BoJsonEnd's result is checked, so each misuse must show there.
    EXPECT_FALSE(BoJsonEnd(&bad)) << m.what;
    std::fclose(sink);
  }
}

}  // namespace
