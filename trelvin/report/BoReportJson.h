// BoReportJson: a gathered report's facts as one JSON document, for batch scripts that
// stop on a take with jumps or ignored lines. The fields are described in the man page
// of trelvin-report; strings are the bytes of the inputs, as valid UTF-8 (a byte that
// is not part of a valid sequence reads as U+FFFD), and numbers that are not finite are
// null.
#ifndef TRELVIN_BOREPORTJSON_H
#define TRELVIN_BOREPORTJSON_H

#include <cstdio>

#include "BoReport.h"

// Writes the document for `report` to `out`. Returns false when a write fails.
bool BoReportJsonWrite(const BoReport *report, FILE *out);

#endif
