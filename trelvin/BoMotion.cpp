// BoMotion: the motion file conversion, streamed: the moved-aside file is read row by
// row (BoMotionRows), each row is corrected (BoMotionPlan) and written in blocks
// (BoMotionRows). The row, the plan and the blocks are made once, before the first row,
// and never grow: memory stays flat whatever the file holds.
#include "BoMotion.h"

#include <cstdio>
#include <cstdlib>

#include "BoMotionPlan.h"
#include "BoMotionRows.h"

namespace {

// Gives back what a conversion made; each may be null.
void Release(float *channels, BoMotionPlan *plan, BoMotionRows *rows,
             BoMotionRowWriter *writer) {
  std::free(channels);
  BoMotionPlanDelete(plan);
  BoMotionRowsDelete(rows);
  BoMotionRowWriterDelete(writer);
}

}  // namespace

BoMotionResult BoMotionConvert(const BoHierarchy *hierarchy, int totalChannels,
                               BbFileInfo *in, BbFileInfo *out) {
  return BoMotionConvertUsing(hierarchy, totalChannels, BoKernelBest(), in, out);
}

BoMotionResult BoMotionConvertUsing(const BoHierarchy *hierarchy, int totalChannels,
                                    BoKernelPath path, BbFileInfo *in, BbFileInfo *out) {
  if (totalChannels < 0) totalChannels = 0;
  if (totalChannels > BO_MOTION_MAX_CHANNELS) return BoMotionNoRow;

  // The row, channels[1..totalChannels], and what reads, corrects and writes it.
  float *channels = static_cast<float *>(
      std::calloc(static_cast<size_t>(totalChannels) + 1, sizeof(float)));
  BoMotionPlan *plan = BoMotionPlanCreate(hierarchy, totalChannels, path);
  BoMotionRows *rows = BoMotionRowsCreate(in->stream, totalChannels);
  BoMotionRowWriter *writer = BoMotionRowWriterCreate(out->stream);
  if (channels == nullptr || plan == nullptr || rows == nullptr || writer == nullptr) {
    Release(channels, plan, rows, writer);
    return BoMotionNoRow;
  }

  // Every row: read, corrected, written.
  BoMotionResult result = BoMotionDone;
  BoMotionRowResult read;
  while ((read = BoMotionRowsNext(rows, channels, nullptr)) == BoMotionRowRead) {
    BoMotionPlanCorrect(plan, channels);
    BoMotionRowWriterPut(writer, channels, totalChannels);
  }
  in->line = BoMotionRowsCount(rows);
  if (read == BoMotionRowError) {
    BoFileWarnReadError(in);
    result = BoMotionReadError;
  }

  // The rows before a read error are written too; a failed write shows only when the
  // reading succeeded.
  const bool written = BoMotionRowWriterFlush(writer);
  if (result == BoMotionDone &&
      (!written || std::fflush(out->stream) != 0 || std::ferror(out->stream))) {
    result = BoMotionWriteError;
  }
  Release(channels, plan, rows, writer);
  return result;
}
