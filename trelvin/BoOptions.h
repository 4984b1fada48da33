// BoOptions: the command line's options, read alike by every program: getopt_long over
// the program's table, whose first rows are the ones all programs share (--help,
// --version and the settings of BoSettings), options before the positional arguments
// (the first argument that is not an option ends them, as "--" does), and every message
// on standard output in the tool's own words.
//
// Use, with no callbacks: the loop hands the program each option of its own.
//
//   static const struct option kOptions[] = {BO_OPTIONS_SHARED,
//                                            {"strict", no_argument, nullptr, 's'},
//                                            {nullptr, 0, nullptr, 0}};
//   BoOptions options;
//   const char *value;
//   int code;
//   while ((code = BoOptionsNext(&options, argc, argv, kOptions, &value)) > 0) {
//     ...the program's own option `code`, its value in `value`...
//   }
//   if (code < 0) ...the line that says why has been printed...
//   ...options.first is the first positional argument...
#ifndef TRELVIN_BOOPTIONS_H
#define TRELVIN_BOOPTIONS_H

#include <getopt.h>

#include "BoSettings.h"

// The code of the settings' rows, which have no letter.
constexpr int BO_OPTIONS_SETTING = 0x200;

// The rows every program's table starts with.
// clang-format off
#define BO_OPTIONS_SHARED                                          \
  {"help", no_argument, nullptr, 'h'},                             \
  {"version", no_argument, nullptr, 'V'},                          \
  {"map", required_argument, nullptr, BO_OPTIONS_SETTING},         \
  {"scale-root", required_argument, nullptr, BO_OPTIONS_SETTING},  \
  {"root", required_argument, nullptr, BO_OPTIONS_SETTING},        \
  {"continuous", no_argument, nullptr, BO_OPTIONS_SETTING}
// clang-format on

typedef struct _BoOptions {
  bool help = false;     // --help (-h)
  bool version = false;  // --version (-V)
  BoSettings settings;   // --map, --scale-root, --root, --continuous
  int first = 0;         // the first positional argument, once the options have ended
} BoOptions;

// Reads the next option of `argv` by the table `rows` (BO_OPTIONS_SHARED first, a row of
// zeros last). Takes the shared ones itself and goes on; returns the code of the next
// one of the program's own, its value in *value (null for none); 0 when the options have
// ended (self->first set, the settings checked together); -1 after the line that names
// an option it does not know, one without its value, or settings that do not fit.
int BoOptionsNext(BoOptions *self, int argc, char **argv, const struct option *rows,
                  const char **value);

#endif
