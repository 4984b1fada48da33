// File records: path splitting, suffix types, the search over registered directories,
// line reading and its three outcomes.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "BoFileIO.h"
#include "TestSupport.h"

using testsupport::StdoutCapture;
using testsupport::TempDir;
using testsupport::WriteFile;
using namespace std::string_literals;

namespace {

struct PathCase {
  std::string relative;   // path under the scratch directory, "" for the directory itself
  std::string file;       // file created there
  std::string directory;  // expected directory, relative to the scratch directory
  std::string name;
  int type;
};

TEST(BoFileIO, SplitsPathAndClassifiesSuffix) {
  const PathCase cases[] = {
      {"walk.bod", "walk.bod", "", "walk", 12},
      {"data/moves/walk.bod", "data/moves/walk.bod", "data/moves", "walk", 12},
      {"takes.new/walk", "takes.new/walk", "takes.new", "walk", 0},
      {"chair.old.obj", "chair.old.obj", "", "chair.old", 7},
      {"shot.TSV", "shot.TSV", "", "shot", 20},
      {"walk.BOD", "walk.BOD", "", "walk", 0},
      {"a.tsv", "a.tsv", "", "a", 0},
      {"scene.iv", "scene.iv", "", "scene", 8},
      {"take.MCD", "take.MCD", "", "take", 21},
      {"x.pck", "x.pck", "", "x", 24},
      {"noext", "noext", "", "noext", 0},
  };
  for (const PathCase &c : cases) {
    TempDir dir;
    std::filesystem::create_directories(
        std::filesystem::path(dir / c.file).parent_path());
    WriteFile(dir / c.file, "x\n");
    std::string path = dir / c.relative;
    BbFileInfo *info = BoFileCreateInfo(path.c_str(), "r");
    ASSERT_NE(info, nullptr) << c.relative;
    std::string expectedDir = c.directory.empty() ? dir.path : dir / c.directory;
    EXPECT_EQ(info->directory, expectedDir) << c.relative;
    EXPECT_STREQ(info->name, c.name.c_str()) << c.relative;
    EXPECT_EQ(info->type, c.type) << c.relative;
    EXPECT_EQ(info->line, 0);
    EXPECT_STREQ(info->inputline, "");
    BoFileDeleteInfo(info);
  }
}

TEST(BoFileIO, BareNameOpensInCurrentDirectory) {
  TempDir dir;
  WriteFile(dir / "walk.bod", "x\n");
  std::string cwd = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  BbFileInfo *info = BoFileCreateInfo("walk.bod", "r");
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->directory, ".");
  EXPECT_STREQ(info->name, "walk");
  BoFileDeleteInfo(info);
}

TEST(BoFileIO, RootFileHasEmptyDirectory) {
  // /tmp exists everywhere; a file directly under / cannot be made portably, so check
  // the split on a path whose last '/' is the first character through a failure.
  StdoutCapture capture;
  capture.Start();
  BbFileInfo *info = BoFileCreateInfo("/no-such-trelvin-file.bod", "r");
  std::string out = capture.Stop();
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(out, "File:\tCould not open the file 'no-such-trelvin-file.bod'.\n");
  info = BoFileCreateInfo("/", "r");  // the root directory itself, as "" + "/" + ""
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->directory, "");
  EXPECT_STREQ(info->name, "");
  BoFileDeleteInfo(info);
}

TEST(BoFileIO, MissingFileWarnsWithFileNameOnly) {
  TempDir dir;
  std::string path = dir / "moves/walk.mov";
  StdoutCapture capture;
  capture.Start();
  BbFileInfo *info = BoFileCreateInfo(path.c_str(), "r");
  std::string out = capture.Stop();
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(out, "File:\tCould not open the file 'walk.mov'.\n");
}

TEST(BoFileIO, LongPathsAreOpenedWhole) {
  TempDir dir;
  std::string sub = dir.path;
  for (int i = 0; i < 6; i++) sub += "/" + std::string(60, 'a' + i);
  std::filesystem::create_directories(sub);
  std::string fileName = std::string(200, 'f') + ".bod";
  WriteFile(sub + "/" + fileName, "x\n");
  std::string path = sub + "/" + fileName;
  ASSERT_GT(path.size(), 255u);
  BbFileInfo *info = BoFileCreateInfo(path.c_str(), "r");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->directory, sub);
  EXPECT_EQ(info->name, std::string(200, 'f'));
  BoFileDeleteInfo(info);

  std::string missing = sub + "/" + std::string(300, 'm') + ".cap";
  StdoutCapture capture;
  capture.Start();
  EXPECT_EQ(BoFileCreateInfo(missing.c_str(), "r"), nullptr);
  EXPECT_EQ(capture.Stop(),
            "File:\tCould not open the file '" + std::string(300, 'm') + ".cap'.\n");
}

// Registers directories by hand, the way the directory registry fills the lists, and
// restores the lists afterwards.
struct SearchLists {
  char **savedObj = objdirs, **savedMtl = mtldirs;
  int savedNObj = nobjdirs, savedNMtl = nmtldirs;
  std::vector<char *> obj, mtl;
  void Use(std::vector<std::string> &objPaths, std::vector<std::string> &mtlPaths) {
    for (std::string &p : objPaths) obj.push_back(p.data());
    for (std::string &p : mtlPaths) mtl.push_back(p.data());
    objdirs = obj.data();
    nobjdirs = static_cast<int>(obj.size());
    mtldirs = mtl.data();
    nmtldirs = static_cast<int>(mtl.size());
  }
  ~SearchLists() {
    objdirs = savedObj;
    nobjdirs = savedNObj;
    mtldirs = savedMtl;
    nmtldirs = savedNMtl;
  }
};

TEST(BoFileIO, SearchesRegisteredDirectoriesLastFirst) {
  TempDir dir;
  for (const char *d : {"A", "B", "M"}) std::filesystem::create_directory(dir / d);
  WriteFile(dir / "A/chair.obj", "in A\n");
  WriteFile(dir / "B/chair.obj", "in B\n");
  WriteFile(dir / "A/lamp.obj", "in A\n");
  WriteFile(dir / "M/wood.mtl", "in M\n");
  WriteFile(dir / "A/walk.mov", "in A\n");
  std::vector<std::string> obj = {dir / "A", dir / "B"}, mtl = {dir / "M"};
  SearchLists lists;
  lists.Use(obj, mtl);

  struct Case {
    std::string path;
    std::string directory;  // "" when the open must fail
  } cases[] = {
      {dir / "elsewhere/chair.obj", dir / "B"},  // B was registered last
      {dir / "elsewhere/lamp.obj", dir / "A"},
      {dir / "A/chair.obj", dir / "A"},  // found where the path says first
      {dir / "x/wood.mtl", dir / "M"},
      {dir / "x/chair.mtl", ""},  // materials are not looked for in objdirs
      {dir / "x/walk.mov", ""},   // other types are not searched for
  };
  for (const Case &c : cases) {
    StdoutCapture capture;
    capture.Start();
    BbFileInfo *info = BoFileCreateInfo(c.path.c_str(), "r");
    std::string out = capture.Stop();
    if (c.directory.empty()) {
      EXPECT_EQ(info, nullptr) << c.path;
      EXPECT_NE(out.find("Could not open the file '"), std::string::npos) << c.path;
      EXPECT_EQ(out.find(dir.path), std::string::npos) << "warning names no directory";
      continue;
    }
    ASSERT_NE(info, nullptr) << c.path;
    EXPECT_EQ(out, "");
    EXPECT_EQ(info->directory, c.directory) << c.path;
    BoFileDeleteInfo(info);
  }
}

std::vector<std::string> ReadAll(BbFileInfo *info, std::vector<int> *lines) {
  std::vector<std::string> got;
  while (!std::feof(info->stream)) {
    BoFileReadResult r = BoFileReadLine(info);
    EXPECT_NE(r, BoFileError);
    if (r == BoFileError) break;
    got.push_back(info->inputline);
    lines->push_back(info->line);
  }
  return got;
}

TEST(BoFileIO, DeliversLinesAndCountsThem) {
  struct Case {
    std::string content;
    std::vector<std::string> pieces;  // what each pass of the reading loop sees
    std::vector<int> lines;
  } cases[] = {
      {"a\nb\n", {"a\n", "b\n", ""}, {1, 2, 2}},
      {"a\nb", {"a\n", "b"}, {1, 2}},  // no newline at the end: no extra pass
      {"", {""}, {0}},
      {"\n", {"\n", ""}, {1, 1}},
      {"x\r\n", {"x\r\n", ""}, {1, 1}},
      {std::string(3000, 'q') + "\n",
       {std::string(2047, 'q'), std::string(953, 'q') + "\n", ""},
       {1, 2, 2}},
  };
  for (const Case &c : cases) {
    TempDir dir;
    WriteFile(dir / "f.cap", c.content);
    BbFileInfo *info = BoFileCreateInfo((dir / "f.cap").c_str(), "r");
    ASSERT_NE(info, nullptr);
    std::vector<int> lines;
    EXPECT_EQ(ReadAll(info, &lines), c.pieces);
    EXPECT_EQ(lines, c.lines);
    BoFileDeleteInfo(info);
  }
}

TEST(BoFileIO, EndOfFileRepeats) {
  TempDir dir;
  WriteFile(dir / "f.bod", "only");
  BbFileInfo *info = BoFileCreateInfo((dir / "f.bod").c_str(), "r");
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(BoFileReadLine(info), BoFileLine);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(BoFileReadLine(info), BoFileEnd);
    EXPECT_STREQ(info->inputline, "");
    EXPECT_EQ(info->line, 1);
  }
  BoFileDeleteInfo(info);
}

TEST(BoFileIO, ReadErrorWarnsWithNextLineNumber) {
  // A directory opens as a stream in glibc, but every read of it fails.
  TempDir dir;
  std::filesystem::create_directory(dir / "walk.bod");
  BbFileInfo *info = BoFileCreateInfo((dir / "walk.bod").c_str(), "r");
  ASSERT_NE(info, nullptr);
  info->line = 3;
  StdoutCapture capture;
  capture.Start();
  BoFileReadResult r = BoFileReadLine(info);
  std::string out = capture.Stop();
  EXPECT_EQ(r, BoFileError);
  EXPECT_EQ(out,
            "File I/O:\tAn error occured while reading line 4 of the file 'walk'.\n");
  EXPECT_EQ(info->line, 3);
  BoFileDeleteInfo(info);
}

TEST(BoFileIO, AcceptsNull) {
  BoFileDeleteInfo(nullptr);
}

}  // namespace

// The token reader: what one call returns, counts and leaves in the line, and walking
// a line token by token. Also the length-unit tables and the LeftRight record that the
// same header defines.

namespace {

// Shows a buffer with its NULs and control characters visible.
std::string Visible(const std::string &text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\0') {
      out += "\\0";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

struct TokenCase {
  std::string line;  // the text handed in (its terminating NUL is added)
  unsigned char delimiter;
  std::string token;
  int count;
  std::string after;  // the text's bytes afterwards, same length as `line`
};

TEST(BoFileIO, OneCallCutsOneToken) {
  const TokenCase cases[] = {
      {"abc def\n", ' ', "abc", 4, "abc\0def\n"s},
      {"def\n", ' ', "def", 4, "def\0"s},  // the second token of the line above
      {"  x,, y", ',', "x", 6, "  x\0, y"s},
      {"x", ' ', "x", 2, "x"},  // one past the end of the text
      {"", ' ', "", 1, ""},
      {"a\tb c", ' ', "a\tb", 4, "a\tb\0c"s},  // a tab is a token character
      {"x , y", ',', "x ", 4, "x \0 y"s},      // the blank before ',' is kept
      {"New York ,Boston", ',', "New York ", 10, "New York \0Boston"s},
      {"  ,, ", ',', "", 6, "  ,, "},  // only separators: the empty token
      {"\n", ' ', "", 1, "\0"s},
      {"ab\n  cd", ' ', "ab", 5, "ab\0  cd"s},  // blanks after a newline are skipped
      {"ab \ncd", ' ', "ab", 3, "ab\0\ncd"s},   // a newline after a delimiter is not
      {",\nx", ',', "", 2, ",\0x"s},
      {"\t a\tb", '\t', "a", 4, "\t a\0b"s},
      {"a\247b", 0247, "a", 2, "a\0b"s},  // a delimiter above 127
      // A NUL delimiter: every scan still stops at the end of the text.
      {"ab", '\0', "ab", 3, "ab"},
      {"  ", '\0', "", 3, "  "},
  };
  for (const TokenCase &c : cases) {
    // Sentinels after the terminator show any read or write past the text.
    std::vector<char> buffer(c.line.begin(), c.line.end());
    buffer.push_back('\0');
    buffer.insert(buffer.end(), 4, '#');
    int count = -1;
    char *token = getstring(buffer.data(), c.delimiter, &count);
    std::string where = "line \"" + Visible(c.line) + "\", delimiter " +
                        Visible(std::string(1, static_cast<char>(c.delimiter)));
    ASSERT_NE(token, nullptr) << where;
    EXPECT_EQ(Visible(token), Visible(c.token)) << where;
    EXPECT_EQ(count, c.count) << where;
    EXPECT_EQ(Visible(std::string(buffer.data(), c.line.size())), Visible(c.after))
        << where;
    EXPECT_EQ(std::string(buffer.data() + c.line.size(), 5), "\0####"s) << where;
    std::free(token);
  }
}

TEST(BoFileIO, CountLeadsToTheNextToken) {
  struct Case {
    std::string line;
    unsigned char delimiter;
    std::vector<std::string> tokens;
  } cases[] = {
      {"abc def\n", ' ', {"abc", "def"}},
      {"  x,, y", ',', {"x", "y"}},
      {"joint, 1.5 ,2\n", ',', {"joint", "1.5 ", "2"}},
      {"a\tb\t\tc", '\t', {"a", "b", "c"}},
  };
  for (const Case &c : cases) {
    std::vector<char> buffer(c.line.begin(), c.line.end());
    buffer.push_back('\0');
    std::vector<std::string> tokens;
    size_t position = 0;
    while (position < c.line.size()) {
      int count = 0;
      char *token = getstring(buffer.data() + position, c.delimiter, &count);
      ASSERT_NE(token, nullptr);
      ASSERT_GT(count, 0);
      tokens.push_back(token);
      std::free(token);
      position += static_cast<size_t>(count);
    }
    EXPECT_EQ(tokens, c.tokens) << Visible(c.line);
    EXPECT_LE(position, c.line.size() + 1) << Visible(c.line);
  }
}

// Whether `value` is the float nearest to p / q (ties to even). With p and q integers
// below 2^17 and value a 24-bit float, value * q - p is exact in long double, so the
// comparison with both neighbours is an exact comparison of rationals.
bool IsNearestFloat(float value, long double p, long double q) {
  auto error = [&](float f) { return std::fabs(static_cast<long double>(f) * q - p); };
  float below = std::nextafterf(value, 0.0f);
  float above = std::nextafterf(value, INFINITY);
  long double e = error(value);
  if (e > error(below) || e > error(above)) return false;
  if (e == error(below) || e == error(above)) {
    return (std::bit_cast<uint32_t>(value) & 1u) == 0;
  }
  return true;
}

TEST(BoFileIO, ValuesAreTheNearestFloatsToTheRatios) {
  struct Row {
    const char *label;
    long double sourceP, sourceQ;  // inches in one unit
    long double destP, destQ;      // units in one inch
  } rows[7] = {
      {"", 0, 1, 0, 1},
      {"INCHES", 1, 1, 1, 1},
      {"FEET", 12, 1, 1, 12},
      {"MILES", 63360, 1, 1, 63360},
      {"MILIMETER", 10, 254, 254, 10},
      {"CENTIMETER", 100, 254, 254, 100},
      {"METERS", 10000, 254, 254, 10000},
  };
  for (int u = 0; u < 7; u++) {
    const Row &r = rows[u];
    EXPECT_STREQ(unitLabels[u], r.label) << "unit " << u;
    uint32_t sourceBits = std::bit_cast<uint32_t>(source[u]);
    uint32_t destBits = std::bit_cast<uint32_t>(destination[u]);
    if (u == 0) {
      EXPECT_EQ(sourceBits, 0u) << "source[0] must be +0";
      EXPECT_EQ(destBits, 0u) << "destination[0] must be +0";
      continue;
    }
    EXPECT_TRUE(IsNearestFloat(source[u], r.sourceP, r.sourceQ))
        << "source[" << u << "] bits 0x" << std::hex << sourceBits;
    EXPECT_TRUE(IsNearestFloat(destination[u], r.destP, r.destQ))
        << "destination[" << u << "] bits 0x" << std::hex << destBits;
  }
}

static_assert(std::is_same_v<struct _leftRight, leftright>);
static_assert(std::is_same_v<decltype(leftright::items), int>);
static_assert(std::is_same_v<decltype(leftright::names), char **>);
static_assert(std::is_same_v<decltype(leftright::offset), BbVector[20]>);
static_assert(offsetof(leftright, items) < offsetof(leftright, names));
static_assert(offsetof(leftright, names) < offsetof(leftright, offset));

TEST(BoFileIO, LeftRightStartsEmpty) {
  EXPECT_EQ(LeftRight.items, 0);
  EXPECT_EQ(LeftRight.names, nullptr);
  for (const BbVector &v : LeftRight.offset) {
    for (float c : v.vec) EXPECT_EQ(std::bit_cast<uint32_t>(c), 0u);
  }
}

}  // namespace

// The search-directory registry on real directories: what is registered and in which
// order, the warnings, and the order in which BoFileCreateInfo then searches.

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Entries(char **dirs, int n) {
  return std::vector<std::string>(dirs, dirs + n);
}

// The names of `dir` that are in `keep`, in the order the system lists them.
std::vector<std::string> ListingOrder(const std::string &dir,
                                      const std::set<std::string> &keep) {
  std::vector<std::string> names;
  DIR *listing = opendir(dir.c_str());
  if (listing == nullptr) return names;
  while (struct dirent *entry = readdir(listing)) {
    if (keep.count(entry->d_name) != 0) names.push_back(entry->d_name);
  }
  closedir(listing);
  return names;
}

// `dir`, then `dir` + "/" + each name: what registering dir should give.
std::vector<std::string> DirAndSubdirs(const std::string &dir,
                                       const std::vector<std::string> &names) {
  std::vector<std::string> paths = {dir};
  for (const std::string &name : names) paths.push_back(dir + "/" + name);
  return paths;
}

std::string SetDirPrinting(const std::string &dirName, int type) {
  StdoutCapture capture;
  capture.Start();
  BoFileSetDir(dirName.c_str(), type);
  return capture.Stop();
}

// The search lists are process-wide and only grow: every test starts from empty lists,
// and the lists of before the test are put back afterwards.
class BoFileIOSearchDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    savedObj = objdirs;
    savedNObj = nobjdirs;
    savedMtl = mtldirs;
    savedNMtl = nmtldirs;
    Empty();
  }
  void TearDown() override {
    Release();
    objdirs = savedObj;
    nobjdirs = savedNObj;
    mtldirs = savedMtl;
    nmtldirs = savedNMtl;
  }
  // Frees what the registry allocated during the test and empties the lists.
  void Release() {
    for (int i = 0; i < nobjdirs; i++) std::free(objdirs[i]);
    for (int i = 0; i < nmtldirs; i++) std::free(mtldirs[i]);
    std::free(objdirs);
    std::free(mtldirs);
    Empty();
  }
  void Empty() {
    objdirs = nullptr;
    nobjdirs = 0;
    mtldirs = nullptr;
    nmtldirs = 0;
  }

  char **savedObj = nullptr, **savedMtl = nullptr;
  int savedNObj = 0, savedNMtl = 0;
  TempDir dir;
};

TEST_F(BoFileIOSearchDirs, RegistersDirectoryThenDirectSubdirectories) {
  // models holds two subdirectories (one with a subdirectory of its own), a hidden
  // directory, a regular file, a link to a directory outside, a link to the file and a
  // dangling link.
  std::string models = dir / "models";
  fs::create_directories(models + "/chairs/deep");
  fs::create_directories(models + "/tables");
  fs::create_directories(models + "/.hidden");
  fs::create_directories(dir / "elsewhere");
  WriteFile(models + "/readme", "text\n");
  fs::create_directory_symlink(dir / "elsewhere", models + "/linkdir");
  fs::create_symlink(models + "/readme", models + "/linkfile");
  fs::create_symlink(dir / "missing", models + "/dangling");
  std::vector<std::string> expected =
      DirAndSubdirs(models, ListingOrder(models, {"chairs", "tables", "linkdir"}));
  ASSERT_EQ(expected.size(), 4u);

  struct Case {
    int type;
    bool objects, materials;  // which list is to be filled
  } cases[] = {
      {7, true, false}, {13, false, true}, {12, false, false}, {0, false, false}};
  for (const Case &c : cases) {
    Release();
    EXPECT_EQ(SetDirPrinting(models, c.type), "") << "type " << c.type;
    std::vector<std::string> none;
    EXPECT_EQ(Entries(objdirs, nobjdirs), c.objects ? expected : none)
        << "type " << c.type;
    EXPECT_EQ(Entries(mtldirs, nmtldirs), c.materials ? expected : none)
        << "type " << c.type;
  }
}

TEST_F(BoFileIOSearchDirs, LaterDirectoriesAndSubdirectoriesAreSearchedFirst) {
  fs::create_directories(dir / "A/s1");
  fs::create_directories(dir / "A/s2");
  fs::create_directories(dir / "B/t1");
  struct Case {
    int type;
    std::string file;
    char ***list;
    int *count;
  } cases[] = {{7, "chair.obj", &objdirs, &nobjdirs},
               {13, "wood.mtl", &mtldirs, &nmtldirs}};
  for (const Case &c : cases) {
    Release();
    BoFileSetDir((dir / "A").c_str(), c.type);
    BoFileSetDir((dir / "B").c_str(), c.type);
    std::vector<std::string> registered =
        DirAndSubdirs(dir / "A", ListingOrder(dir / "A", {"s1", "s2"}));
    for (const std::string &p : DirAndSubdirs(dir / "B", {"t1"})) registered.push_back(p);
    ASSERT_EQ(Entries(*c.list, *c.count), registered) << c.file;

    // With the file in every registered directory, each open finds it in the next one
    // of the search order; the file is then removed there.
    for (const std::string &d : registered) WriteFile(d + "/" + c.file, d + "\n");
    std::vector<std::string> order(registered.rbegin(), registered.rend());
    std::string path = dir / ("nowhere/" + c.file);
    for (const std::string &d : order) {
      BbFileInfo *info = BoFileCreateInfo(path.c_str(), "r");
      ASSERT_NE(info, nullptr) << c.file << " expected in " << d;
      EXPECT_EQ(info->directory, d) << c.file;
      BoFileDeleteInfo(info);
      fs::remove(d + "/" + c.file);
    }
    StdoutCapture capture;
    capture.Start();
    EXPECT_EQ(BoFileCreateInfo(path.c_str(), "r"), nullptr);
    EXPECT_EQ(capture.Stop(), "File:\tCould not open the file '" + c.file + "'.\n");
  }
}

TEST_F(BoFileIOSearchDirs, TrailingSlashIsKeptAndDoubledInSubdirectories) {
  fs::create_directories(dir / "A/sub");
  WriteFile(dir / "A/sub/chair.obj", "x\n");
  std::string given = dir / "A/";
  EXPECT_EQ(SetDirPrinting(given, 7), "");
  std::vector<std::string> expected = {given, given + "/sub"};
  EXPECT_EQ(Entries(objdirs, nobjdirs), expected);

  BbFileInfo *info = BoFileCreateInfo((dir / "elsewhere/chair.obj").c_str(), "r");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->directory, dir / "A//sub");
  BoFileDeleteInfo(info);
}

TEST_F(BoFileIOSearchDirs, SameDirectoryTwiceIsListedTwice) {
  fs::create_directories(dir / "A/sub");
  BoFileSetDir((dir / "A").c_str(), 13);
  BoFileSetDir((dir / "A").c_str(), 13);
  std::vector<std::string> expected = {dir / "A", dir / "A/sub", dir / "A",
                                       dir / "A/sub"};
  EXPECT_EQ(Entries(mtldirs, nmtldirs), expected);
  EXPECT_EQ(nobjdirs, 0);
}

TEST_F(BoFileIOSearchDirs, LinkToDirectoryIsRegisteredUnderItsOwnPath) {
  fs::create_directories(dir / "real/sub");
  fs::create_directory_symlink(dir / "real", dir / "link");
  EXPECT_EQ(SetDirPrinting(dir / "link", 7), "");
  std::vector<std::string> expected = {dir / "link", dir / "link/sub"};
  EXPECT_EQ(Entries(objdirs, nobjdirs), expected);
}

TEST_F(BoFileIOSearchDirs, FailuresWarnAndLeaveTheListsAlone) {
  fs::create_directories(dir / "good");
  WriteFile(dir / "file.obj", "x\n");
  fs::create_symlink(dir / "missing", dir / "dangling");
  BoFileSetDir((dir / "good").c_str(), 7);
  BoFileSetDir((dir / "good").c_str(), 13);
  char **obj = objdirs, **mtl = mtldirs;
  std::vector<std::string> objBefore = Entries(objdirs, nobjdirs);
  std::vector<std::string> mtlBefore = Entries(mtldirs, nmtldirs);

  struct Case {
    std::string path;
    std::string warning;
  } cases[] = {
      {dir / "missing",
       "File:\tCould not find the directory '" + dir / "missing" + "'\n"},
      {dir / "dangling",
       "File:\tCould not find the directory '" + dir / "dangling" + "'\n"},
      {dir / "file.obj/sub",
       "File:\tCould not find the directory '" + dir / "file.obj/sub" + "'\n"},
      {dir / "file.obj",
       "File:\tThe path '" + dir / "file.obj" + "' is not a directory\n"},
  };
  for (const Case &c : cases) {
    for (int type : {7, 13, 12}) {
      EXPECT_EQ(SetDirPrinting(c.path, type), c.warning) << "type " << type;
      EXPECT_EQ(objdirs, obj);
      EXPECT_EQ(mtldirs, mtl);
      EXPECT_EQ(Entries(objdirs, nobjdirs), objBefore) << c.path << " type " << type;
      EXPECT_EQ(Entries(mtldirs, nmtldirs), mtlBefore) << c.path << " type " << type;
    }
  }
}

TEST_F(BoFileIOSearchDirs, LongPathsAreRegisteredWhole) {
  std::string deep = dir.path;
  for (int i = 0; i < 5; i++) deep += "/" + std::string(60, 'a' + i);
  std::string subName(200, 's');
  fs::create_directories(deep + "/" + subName);
  WriteFile(deep + "/" + subName + "/lamp.obj", "x\n");
  ASSERT_GT(deep.size(), 255u);

  EXPECT_EQ(SetDirPrinting(deep, 7), "");
  std::vector<std::string> expected = {deep, deep + "/" + subName};
  EXPECT_EQ(Entries(objdirs, nobjdirs), expected);
  BbFileInfo *info = BoFileCreateInfo("nowhere/lamp.obj", "r");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->directory, deep + "/" + subName);
  BoFileDeleteInfo(info);

  std::string missing = deep + "/" + std::string(250, 'm');
  EXPECT_EQ(SetDirPrinting(missing, 7),
            "File:\tCould not find the directory '" + missing + "'\n");
  std::string file = deep + "/" + subName + "/lamp.obj";
  EXPECT_EQ(SetDirPrinting(file, 7),
            "File:\tThe path '" + file + "' is not a directory\n");
  EXPECT_EQ(nobjdirs, 2);
}

// A directory that can be searched but not listed is registered, silently, without its
// subdirectories. Root lists every directory, so the check runs in a child process that
// gives up root first.
TEST_F(BoFileIOSearchDirs, UnlistableDirectoryIsRegisteredAlone) {
  std::string locked = dir / "locked";
  fs::create_directories(locked + "/sub");
  ASSERT_EQ(chmod(dir.path.c_str(), 0711), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0311), 0);
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    if (DIR *listing = opendir(locked.c_str())) {
      closedir(listing);
      _exit(11);
    }
    std::string out = SetDirPrinting(locked, 7);
    if (!out.empty()) _exit(1);
    if (nobjdirs != 1 || locked != objdirs[0]) _exit(2);
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  waitpid(pid, &status, 0);
  chmod(locked.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  int code = WEXITSTATUS(status);
  if (code == 10 || code == 11) GTEST_SKIP() << "cannot make a directory unlistable here";
  EXPECT_EQ(code, 0) << "1: a warning was printed, 2: lists other than {locked}";
}

// The destroyer gives back everything; the sanitized build runs this with leak
// detection on, so a block left unreachable fails there.
TEST(BoFileIO, FileRecordsOnEveryPath) {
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

// The destroyer gives back everything; the sanitized build runs this with leak
// detection on, so a block left unreachable fails there.
TEST(BoFileIO, EveryTokenOfGetstringIsTheCallers) {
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

}  // namespace
