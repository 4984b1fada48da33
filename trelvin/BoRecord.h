// BoRecord: what trelvin knows of a conversion it made. A record is a small text file
// beside the motion file, named after it (".trelvin.walk.dat" for walk.dat), written
// when a conversion has completed: the recording's and the output's identity (size and
// content hash), the content hashes of the two bodies and the capture file, the options
// that change numbers (`settings`) and the tool's version. A rerun compares the files it
// finds with the record, and so tells trelvin's untouched output from an edited one, a
// new recording from either, and a conversion made with other inputs from one made with
// these.
//
// A record is never needed to convert: a missing, unreadable or foreign one counts as
// none, and the caller judges the take by its content. Hashes are XXH3-128 (xxHash),
// written as 32 hexadecimal digits.
#ifndef TRELVIN_BORECORD_H
#define TRELVIN_BORECORD_H

#include <string>

#include "BoMotionRows.h"

// The record's name beside the motion file: ".trelvin." and the motion file's base name.
// Every file the record uses begins with ".trelvin", never with ".,".
std::string BoRecordPath(const std::string &fileName);

// What a motion file's rows would lose in a conversion to `totalChannels` channels:
// numbers or words past the row width, words before it, rows short of it, no rows.
// What a file's rows lose in the conversion, as the conversion counts it (BoMotionLoss).
typedef BoMotionLoss BoRecordLoss;

// A file's identity and shape, from one read of it.
typedef struct _BoRecordDigest {
  long long size = -1;      // bytes; -1 when the file could not be read
  std::string hash;         // of its bytes
  std::string textHash;     // of its text with each line's trailing blanks, tabs and
                            // carriage returns dropped and a final newline optional
  long long lines = 0;      // lines that hold anything but blanks
  long long formatted = 0;  // of them, the lines in trelvin's own row format ("% 4.2f\t"
                            // values), their trailing blanks aside
  BoRecordLoss loss;        // for the row width given to BoRecordDigestFile
} BoRecordDigest;

// What BoRecordDigestFile gives besides the size and the hash of the bytes: each costs a
// pass over the bytes that the hash alone does not make.
constexpr int BO_RECORD_TEXT = 1;    // textHash
constexpr int BO_RECORD_FORMAT = 2;  // lines and formatted
constexpr int BO_RECORD_LOSS = 4;    // loss, for a row of totalChannels channels

// Reads the file at `path` once into *self: its size and hash, and the `parts` asked
// for (BO_RECORD_TEXT | ...; the others stay empty). Returns false, with size -1 and
// errno set, when it cannot be opened or read or is not a regular file (a pipe, a
// directory).
bool BoRecordDigestFile(BoRecordDigest *self, const std::string &path, int parts,
                        int totalChannels);

// The content hash of the file at `path`, or "" when it cannot be read.
std::string BoRecordHashFile(const std::string &path);

// Whether most of a digested file's lines are in trelvin's row format: what trelvin
// wrote, or an edit of it. A recording from a capture system has none such.
bool BoRecordLooksConverted(const BoRecordDigest *self);

typedef struct _BoRecord {
  std::string tool;    // the version that converted
  std::string motion;  // the motion file's base name
  long long recordingSize = -1;
  std::string recordingHash;  // the recording, under the moved-aside name
  long long outputSize = -1;
  std::string outputHash;      // the conversion, under the motion file's name
  std::string outputTextHash;  // its textHash (BoRecordDigest)
  std::string oldBodyHash;
  std::string newBodyHash;
  std::string captureHash;
  std::string settings;  // the options that change numbers, described canonically in
                         // one line; empty without such options
} BoRecord;

// Reads the record of the motion file `fileName` into *self. Returns false (and *self
// is left empty) when there is none, or when it cannot be read or is not a complete
// record of that motion file.
bool BoRecordRead(BoRecord *self, const std::string &fileName);

// Writes *self as the record of the motion file `fileName`: to ".trelvin~walk.dat"
// first, flushed to disk, then renamed over the record, so that a record is whole or
// absent. The caller holds the take's lock (one writer per motion file) and has flushed
// the folder after the conversion's rename, so that the record never describes a
// conversion that is not on disk. Returns false with errno set when it cannot be
// written; the temporary file is then removed.
bool BoRecordWrite(const BoRecord *self, const std::string &fileName);

// How a motion file and its moved-aside file stand against their record.
typedef enum _BoRecordState {
  BoRecordNone,         // no record, or one whose recording is not the moved-aside file
  BoRecordUntouched,    // the motion file is the recorded conversion (its bytes, or its
                        // numbers with other line ends or trailing blanks), made from
                        // these inputs and settings
  BoRecordOtherInputs,  // the recorded conversion, made with other bodies, capture
                        // file or settings
  BoRecordRecording,    // the motion file is the recorded recording again
  BoRecordChanged,      // the motion file changed since and is in trelvin's row format:
                        // an edited conversion, or a new recording of that format
  BoRecordNewRecording  // the motion file changed since and is not in that format
} BoRecordState;

// Judges the digests of the motion file and the moved-aside file against *self, for a
// run whose inputs are described by `now` (its body, capture and settings fields).
BoRecordState BoRecordJudge(const BoRecord *self, const BoRecordDigest *motion,
                            const BoRecordDigest *aside, const BoRecord *now);

#endif
