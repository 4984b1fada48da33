// BoReportPage: a gathered report as one self-contained HTML page: no script, nothing
// loaded from elsewhere, the styles in the page's head, plots as inline SVG. First what
// needs a look, then the run in numbers, the joints, the ignored lines and one figure
// per plotted joint. The page's size is bounded whatever the take's length or layout:
// plots share one time axis of at most BO_REPORT_BINS pixel columns, fewer when there
// are many plots, and long lists are cut with a count of what was left out.
#ifndef TRELVIN_BOREPORTPAGE_H
#define TRELVIN_BOREPORTPAGE_H

#include <cstdio>

#include "BoReport.h"

// Writes the page for `report` to `out`. Returns false when a write fails.
bool BoReportPageWrite(const BoReport *report, FILE *out);

#endif
