// BoMotion: the motion file conversion. Every row of the moved-aside motion file is read,
// every joint's rotation channels are composed onto the joint's correction matrix and
// written back as Z-Y-X Euler angles, and the row is written with two decimals per value.
#ifndef TRELVIN_BOMOTION_H
#define TRELVIN_BOMOTION_H

#include "BoFileIO.h"
#include "BoKernel.h"
#include "BoMotionRows.h"
#include "BoSettings.h"
#include "BoSkeleton.h"

// The largest row width the conversion accepts.
constexpr int BO_MOTION_MAX_CHANNELS = 1000000;

typedef enum _BoMotionResult {
  BoMotionDone,        // every row converted and written
  BoMotionReadError,   // a read of `in` failed; the "File I/O" warning has been printed
  BoMotionWriteError,  // a write to `out` failed (nothing printed)
  BoMotionNoRow        // totalChannels too large or the row could not be allocated
} BoMotionResult;

// Converts every line of in->stream into one line of out->stream: channels 1 to
// totalChannels (the first totalChannels numbers of the line, read as "%f" reads them;
// channels a line lacks are 0) are corrected joint by joint in hierarchy order and each
// is written as "% 4.2f\t", then "\n". A totalChannels below 0 counts as 0. Only columns
// 1..totalChannels and a joint's BO_JOINT_SLOTS slots take part; slots whose code is not
// a rotation pass through. Rows are read with BoMotionRows, in flat memory. On a read
// error the complete lines that arrived before it are converted and in->line is their
// count. `out` is flushed but not closed. With `settings` that change rows
// (BoMotionAdjustWanted), each corrected row goes through their pass (BoMotionAdjust)
// before it is written; null or other settings leave the conversion as it is.
// With `loss`, what the rows lose is counted as they are read (BoMotionLoss), and
// loss->counted set once every row is read.
BoMotionResult BoMotionConvert(const BoHierarchy *hierarchy, int totalChannels,
                               BbFileInfo *in, BbFileInfo *out,
                               const BoSettings *settings = nullptr,
                               BoMotionLoss *loss = nullptr);

// What BoMotionIsConversion found.
typedef enum _BoMotionCheck {
  BoMotionConverted,  // `motion` is a conversion of `recording` for this row layout
  BoMotionOther,      // it is not (or either stream could not be read to its end)
} BoMotionCheck;

// Whether the text of `motion` is what a conversion of `recording` by a run with this
// row layout writes, by what such a run passes through: as many rows as the conversion
// of `recording` writes, each in the conversion's own row format (totalChannels values
// as "% 4.2f\t" writes them, then "\n"), and every channel that is no joint's rotation
// channel equal to the recording's value as the conversion writes it. The rotation
// channels only have to be in the format, so a conversion for other bodies counts too.
// Where every channel is a rotation channel, the whole text must be the one this run
// writes. Both streams are read from their current position at most once, until the
// first difference; memory stays flat. Prints nothing. With `settings` that change
// rows, the conversion is the one they make: the scaled root positions must be the
// scaled values, and where the whole row is rotations, the continuous angles.
BoMotionCheck BoMotionIsConversion(const BoHierarchy *hierarchy, int totalChannels,
                                   FILE *recording, FILE *motion,
                                   const BoSettings *settings = nullptr);

// BoMotionConvert with the sines, cosines and arctangents computed by `path`, which the
// processor must offer (BoMotionConvert takes BoKernelBest()); the output is the same.
BoMotionResult BoMotionConvertUsing(const BoHierarchy *hierarchy, int totalChannels,
                                    BoKernelPath path, BbFileInfo *in, BbFileInfo *out,
                                    const BoSettings *settings = nullptr,
                                    BoMotionLoss *loss = nullptr);

#endif
