// gen_take DIR ROWS [odd|real]: writes a take into DIR (made when missing): the 60-joint
// benchmark shape, with odd tokens mixed in, or the 31-joint shape of exported takes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "TakeGen.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    std::printf("usage: gen_take DIR ROWS [odd|real]\n");
    return 2;
  }
  const char *shape = argc > 3 ? argv[3] : "";
  std::error_code ignored;
  std::filesystem::create_directories(argv[1], ignored);
  bool written =
      std::strcmp(shape, "real") == 0
          ? TakeWriteReal(argv[1], std::atol(argv[2]), 1)
          : TakeWrite(argv[1], std::atol(argv[2]), 1, std::strcmp(shape, "odd") == 0);
  if (!written) {
    std::printf("gen_take: could not write the take into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
