// BoRecord: the record of a conversion, its file and its comparison. A file is digested
// in one pass of blocks: its bytes go to one hash, its text (each line's trailing blanks
// dropped) to another, and each line goes through two small state machines, one for
// trelvin's row format and one that counts its tokens as the conversion reads them.
// Memory stays flat: only a token's first characters are kept.
//
// The record is text, one field a line ("recording 1234 <hash>"), so that a person can
// read it and a later version can add fields; a line this version does not know is
// skipped, a missing field makes the record count as none.
#include "BoRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "BoMotionText.h"

namespace {

constexpr char kMagic[] = "trelvin record 1";

// A hash as 32 lower-case hexadecimal digits.
std::string Hex(XXH128_hash_t hash) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, hash);
  static const char digits[] = "0123456789abcdef";
  std::string result;
  for (unsigned char byte : canonical.digest) {
    result += digits[byte >> 4];
    result += digits[byte & 15];
  }
  return result;
}

// Where a line stands in trelvin's row format: a blank or a minus sign, digits, a point
// and two digits (or "inf", "nan"), then a tab, for every value.
typedef enum _FormatState {
  FormatSign,      // a value's sign is next
  FormatFirst,     // its first digit, or the 'i' or 'n' of inf and nan
  FormatDigits,    // more digits, or the point
  FormatFraction,  // the two decimals (fractionDigits of them read)
  FormatWord,      // the rest of "inf" or "nan"
  FormatTab,       // a value is complete; the tab is next
  FormatBad
} FormatState;

// One line's walk through the format, as the bytes arrive.
typedef struct _FormatLine {
  FormatState state = FormatSign;
  int fractionDigits = 0;
  const char *word = nullptr;  // the rest of "inf" or "nan" expected
  long long values = 0;
  bool accepted = true;    // the line was complete at its last value or tab...
  bool blanksOnly = true;  // ...and only blanks, tabs and carriage returns came since
} FormatLine;

bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

void FormatPut(FormatLine *self, unsigned char c) {
  if (!IsBlank(c)) self->blanksOnly = false;
  switch (self->state) {
    case FormatSign:
      self->state = c == ' ' || c == '-' ? FormatFirst : FormatBad;
      break;
    case FormatFirst:
      if (c >= '0' && c <= '9') {
        self->state = FormatDigits;
      } else if (c == 'i' || c == 'n') {
        self->word = c == 'i' ? "nf" : "an";
        self->state = FormatWord;
      } else {
        self->state = FormatBad;
      }
      break;
    case FormatDigits:
      if (c == '.') {
        self->fractionDigits = 0;
        self->state = FormatFraction;
      } else if (c < '0' || c > '9') {
        self->state = FormatBad;
      }
      break;
    case FormatFraction:
      if (c < '0' || c > '9') {
        self->state = FormatBad;
      } else if (++self->fractionDigits == 2) {
        self->state = FormatTab;
      }
      break;
    case FormatWord:
      if (c != static_cast<unsigned char>(*self->word)) {
        self->state = FormatBad;
      } else if (*++self->word == '\0') {
        self->state = FormatTab;
      }
      break;
    case FormatTab:
      self->state = c == '\t' ? FormatSign : FormatBad;
      break;
    case FormatBad:
      break;
  }
  if (self->state == FormatTab) self->values++;
  if (self->state == FormatTab || (self->state == FormatSign && c == '\t')) {
    self->accepted = true;
    self->blanksOnly = true;
  }
}

// Whether the line, now ended, was in the format up to its trailing blanks.
bool FormatEnd(const FormatLine *self) {
  const bool complete = self->state == FormatSign || self->state == FormatTab;
  return self->values > 0 && self->accepted && (complete || self->blanksOnly);
}

// What the rows of the file `fd` lose, counted by the conversion's own row reader as the
// conversion reads them: one channel wider, so that a number past the width shows.
// Returns whether every row was read.
bool CountLoss(int fd, int width, BoRecordLoss *loss) {
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  const int copy = dup(fd);
  std::FILE *stream = copy >= 0 ? fdopen(copy, "r") : nullptr;
  if (stream == nullptr) {
    if (copy >= 0) close(copy);
    return false;
  }
  BoMotionRows *rows = BoMotionRowsCreate(stream, width + 1);
  std::vector<float> channels(static_cast<size_t>(width) + 2);
  BoMotionRowInfo info;
  BoMotionRowResult got = BoMotionRowError;
  while (rows != nullptr &&
         (got = BoMotionRowsNext(rows, channels.data(), &info)) == BoMotionRowRead)
    BoMotionLossCount(loss, &info, width);
  BoMotionRowsDelete(rows);
  std::fclose(stream);
  loss->counted = got == BoMotionRowEnd;
  return loss->counted;
}

// The digest of one file as its blocks arrive.
typedef struct _Digester {
  int parts = 0;  // what is asked for besides the bytes' hash (BO_RECORD_...)
  XXH3_state_t *bytes = nullptr;
  XXH3_state_t *text = nullptr;
  long long pendingBlanks = 0;  // trailing blanks held back from the text hash
  char blanks[256];             // the first of them, in order
  bool lineOpen = false;        // the current line has any byte
  bool lineHasText = false;     // the current line has a byte that is no blank
  FormatLine format;
} Digester;

// The blanks held back are part of the text after all: something follows them.
void ReleaseBlanks(Digester *self) {
  long long left = self->pendingBlanks;
  const long long kept = left < 256 ? left : 256;
  XXH3_128bits_update(self->text, self->blanks, static_cast<size_t>(kept));
  left -= kept;
  // Beyond those kept, a run of blanks is hashed as spaces: it only ever delays a line.
  while (left > 0) {
    XXH3_128bits_update(self->text, " ", 1);
    left--;
  }
  self->pendingBlanks = 0;
}

void EndLine(Digester *self, BoRecordDigest *digest) {
  self->pendingBlanks = 0;
  if (self->parts & BO_RECORD_TEXT) XXH3_128bits_update(self->text, "\n", 1);
  if (self->lineHasText) {
    digest->lines++;
    if ((self->parts & BO_RECORD_FORMAT) && FormatEnd(&self->format)) digest->formatted++;
  }
  self->format = FormatLine();
  self->lineOpen = self->lineHasText = false;
}

// A piece of one line, [p, end), the whole rest of it when `ends`: its text without
// trailing blanks is hashed, those held back until the line goes on.
void Segment(Digester *self, BoRecordDigest *digest, const char *p, const char *end,
             bool ends) {
  if (p < end) self->lineOpen = true;
  const char *text = end;
  while (text > p && IsBlank(static_cast<unsigned char>(text[-1]))) text--;
  if (text > p) {
    self->lineHasText = true;
    if (self->parts & BO_RECORD_TEXT) {
      if (self->pendingBlanks > 0) ReleaseBlanks(self);
      XXH3_128bits_update(self->text, p, static_cast<size_t>(text - p));
    }
  }
  if (!ends) {
    for (const char *c = text; c < end; c++, self->pendingBlanks++)
      if (self->pendingBlanks < 256) self->blanks[self->pendingBlanks] = *c;
  }
  if (self->parts & BO_RECORD_FORMAT)
    for (const char *c = p; c < end; c++)
      FormatPut(&self->format, static_cast<unsigned char>(*c));
  if (ends) EndLine(self, digest);
}

// One block: the bytes hashed at once, then line by line what else is asked for.
void Digest(Digester *self, BoRecordDigest *digest, const char *data, size_t size) {
  XXH3_128bits_update(self->bytes, data, size);
  if (self->parts == 0) return;
  const char *p = data;
  const char *end = data + size;
  while (p < end) {
    const char *newline =
        static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    Segment(self, digest, p, newline != nullptr ? newline : end, newline != nullptr);
    p = newline != nullptr ? newline + 1 : end;
  }
}

// A field's value: the rest of the line after "name ", or nullptr when the line is
// another field.
const char *FieldValue(const std::string &line, const char *name) {
  const size_t length = std::strlen(name);
  if (line.compare(0, length, name) != 0 || line.size() <= length || line[length] != ' ')
    return nullptr;
  return line.c_str() + length + 1;
}

// "SIZE HASH..." into *size and the words after it.
bool ReadSized(const char *text, long long *size, std::string *hash,
               std::string *second) {
  const char *end = text + std::strlen(text);
  std::from_chars_result read = std::from_chars(text, end, *size);
  if (read.ec != std::errc() || *size < 0 || read.ptr == end || *read.ptr != ' ')
    return false;
  std::string rest(read.ptr + 1);
  const size_t space = rest.find(' ');
  *hash = rest.substr(0, space);
  if (second != nullptr) {
    if (space == std::string::npos) return false;
    *second = rest.substr(space + 1);
  }
  return hash->size() == 32 && (second == nullptr || second->size() == 32);
}

}  // namespace

std::string BoRecordPath(const std::string &fileName) {
  const std::string::size_type slash = fileName.rfind('/');
  const std::string::size_type base = slash == std::string::npos ? 0 : slash + 1;
  return fileName.substr(0, base) + ".trelvin." + fileName.substr(base);
}

bool BoRecordDigestFile(BoRecordDigest *self, const std::string &path, int parts,
                        int totalChannels) {
  *self = BoRecordDigest();
  // Only a regular file is read: a pipe's bytes are the run's, and a read could block.
  const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    errno = EINVAL;
    return false;
  }
  Digester digester;
  digester.parts = parts;
  digester.bytes = XXH3_createState();
  digester.text = XXH3_createState();
  bool ok = digester.bytes != nullptr && digester.text != nullptr;
  if (ok) {
    XXH3_128bits_reset(digester.bytes);
    XXH3_128bits_reset(digester.text);
  }
  long long size = 0;
  static thread_local char block[1 << 16];
  while (ok) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    size += got;
    Digest(&digester, self, block, static_cast<size_t>(got));
  }
  if (ok && (parts & BO_RECORD_LOSS))
    ok = CountLoss(fd, totalChannels < 0 ? 0 : totalChannels, &self->loss);
  const int error = errno;
  close(fd);
  if (ok) {
    // A last line without its newline counts as a line; the text hash ends every line.
    if (digester.lineOpen) Segment(&digester, self, block, block, true);
    self->size = size;
    self->hash = Hex(XXH3_128bits_digest(digester.bytes));
    if (parts & BO_RECORD_TEXT) self->textHash = Hex(XXH3_128bits_digest(digester.text));
  }
  XXH3_freeState(digester.bytes);
  XXH3_freeState(digester.text);
  if (!ok) {
    const BoRecordLoss none;
    self->loss = none;
    self->lines = self->formatted = 0;
    errno = error;
  }
  return ok;
}

std::string BoRecordHashFile(const std::string &path) {
  BoRecordDigest digest;
  return BoRecordDigestFile(&digest, path, 0, 0) ? digest.hash : std::string();
}

bool BoRecordLooksConverted(const BoRecordDigest *self) {
  return self->lines > 0 && self->formatted * 2 >= self->lines;
}

bool BoRecordRead(BoRecord *self, const std::string &fileName) {
  *self = BoRecord();
  std::FILE *file = std::fopen(BoRecordPath(fileName).c_str(), "re");
  if (file == nullptr) return false;
  BoRecord result;
  bool magic = false;
  int fields = 0;
  char *buffer = nullptr;
  size_t capacity = 0;
  ssize_t length;
  while ((length = getline(&buffer, &capacity, file)) > 0) {
    std::string line(buffer, static_cast<size_t>(length));
    if (line.back() != '\n') break;  // cut short: not a whole record
    line.pop_back();
    const char *value;
    if (line == kMagic) {
      magic = true;
    } else if ((value = FieldValue(line, "tool")) != nullptr) {
      result.tool = value;
    } else if ((value = FieldValue(line, "motion")) != nullptr) {
      result.motion = value;
      fields++;
    } else if ((value = FieldValue(line, "recording")) != nullptr) {
      fields += ReadSized(value, &result.recordingSize, &result.recordingHash, nullptr);
    } else if ((value = FieldValue(line, "output")) != nullptr) {
      fields += ReadSized(value, &result.outputSize, &result.outputHash,
                          &result.outputTextHash);
    } else if ((value = FieldValue(line, "old-body")) != nullptr) {
      result.oldBodyHash = value;
      fields++;
    } else if ((value = FieldValue(line, "new-body")) != nullptr) {
      result.newBodyHash = value;
      fields++;
    } else if ((value = FieldValue(line, "capture")) != nullptr) {
      result.captureHash = value;
      fields++;
    } else if (line.compare(0, 8, "settings") == 0 &&
               (line.size() == 8 || line[8] == ' ')) {
      result.settings = line.size() > 9 ? line.substr(9) : "";
      fields++;
    } else if (line == "end") {
      fields++;
    }
  }
  std::free(buffer);
  const bool error = std::ferror(file) != 0;
  std::fclose(file);
  const std::string base = fileName.substr(fileName.rfind('/') + 1);
  if (error || !magic || fields != 8 || result.motion != base) return false;
  *self = result;
  return true;
}

bool BoRecordWrite(const BoRecord *self, const std::string &fileName) {
  const std::string path = BoRecordPath(fileName);
  const std::string::size_type dot = path.rfind("/.trelvin.");
  const std::string temporary =
      (dot == std::string::npos ? std::string() : path.substr(0, dot + 1)) + ".trelvin~" +
      path.substr(dot == std::string::npos ? 9 : dot + 10);
  std::string settings = self->settings;
  for (char &c : settings)
    if (c == '\n' || c == '\r') c = ' ';
  std::string text = std::string(kMagic) + "\n";
  text += "tool " + self->tool + "\n";
  text += "motion " + self->motion + "\n";
  text += "recording " + std::to_string(self->recordingSize) + " " + self->recordingHash +
          "\n";
  text += "output " + std::to_string(self->outputSize) + " " + self->outputHash + " " +
          self->outputTextHash + "\n";
  text += "old-body " + self->oldBodyHash + "\n";
  text += "new-body " + self->newBodyHash + "\n";
  text += "capture " + self->captureHash + "\n";
  text += "settings" + (settings.empty() ? std::string() : " " + settings) + "\n";
  text += "end\n";

  const int fd = open(temporary.c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < text.size()) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    ok = put > 0;
    if (ok) done += static_cast<size_t>(put);
  }
  ok = ok && (fsync(fd) == 0 || errno == EINVAL);
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    errno = error;
  }
  return ok;
}

BoRecordState BoRecordJudge(const BoRecord *self, const BoRecordDigest *motion,
                            const BoRecordDigest *aside, const BoRecord *now) {
  if (self->recordingHash.empty() || aside->size != self->recordingSize ||
      aside->hash != self->recordingHash || motion->size < 0)
    return BoRecordNone;
  if ((motion->size == self->outputSize && motion->hash == self->outputHash) ||
      motion->textHash == self->outputTextHash) {
    const bool same =
        self->oldBodyHash == now->oldBodyHash && self->newBodyHash == now->newBodyHash &&
        self->captureHash == now->captureHash && self->settings == now->settings;
    return same ? BoRecordUntouched : BoRecordOtherInputs;
  }
  if (motion->size == self->recordingSize && motion->hash == self->recordingHash)
    return BoRecordRecording;
  return BoRecordLooksConverted(motion) ? BoRecordChanged : BoRecordNewRecording;
}
