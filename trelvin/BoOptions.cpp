// BoOptions: the options' loop that every program shares. See BoOptions.h.
#include "BoOptions.h"

#include <cstdio>
#include <string>

int BoOptionsNext(BoOptions *self, int argc, char **argv, const struct option *rows,
                  const char **value) {
  opterr = 0;  // every message goes to standard output, in the tool's own words
  std::string error;
  int code, index = 0;
  // The leading '+' stops at the first positional argument, and the ':' makes a missing value
  // return ':' rather than '?', so the two cases get different messages.
  while ((code = getopt_long(argc, argv, "+:hV", rows, &index)) != -1) {
    switch (code) {
      case BO_OPTIONS_SETTING:
        // Every settings row shares one code, so the row that getopt_long stored in index tells
        // which setting was given.
        if (!BoSettingsSetOption(&self->settings, rows[index].name, optarg, &error)) {
          std::printf("%s\n", error.c_str());
          return -1;
        }
        break;
      case 'h':
        self->help = true;
        break;
      case 'V':
        self->version = true;
        break;
      case ':':
        std::printf("The option '%s' needs a value.\n", argv[optind - 1]);
        return -1;
      case '?':
        std::printf("Unknown option '%s'.\n", argv[optind - 1]);
        return -1;
      default:
        *value = optarg;
        return code;
    }
  }
  // Settings are checked together only after the last option, since one may depend on another.
  if (!BoSettingsCheckOptions(&self->settings, &error)) {
    std::printf("%s\n", error.c_str());
    return -1;
  }
  self->first = optind;
  return 0;
}
