# Checked builds. Included before any target is defined, so the flags reach the
# library, the tool, the reference program and the tests alike.
#
# TRELVIN_SANITIZE: AddressSanitizer (leak detection included) and
#   UndefinedBehaviorSanitizer; the first report ends the process.
# TRELVIN_FUZZ: instruments everything for libFuzzer (clang only) and builds the fuzz
#   targets of tests/fuzz. Use tests/fuzz/run.sh, which configures its own folder.
# TRELVIN_FUZZ_SANITIZE: the checks a fuzz build carries besides the fuzzer's own:
#   "address" (the default: AddressSanitizer and UndefinedBehaviorSanitizer, as
#   TRELVIN_SANITIZE), "undefined" (UndefinedBehaviorSanitizer alone: faster, for long
#   campaigns, without the memory and leak checks) or "none". In a fuzz build it
#   decides, whatever TRELVIN_SANITIZE says.
# None of them changes floating-point code generation.
option(TRELVIN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TRELVIN_FUZZ "Build the libFuzzer targets (clang)" OFF)
set(TRELVIN_FUZZ_SANITIZE address CACHE STRING "Checks in a fuzz build: address, undefined or none")
set_property(CACHE TRELVIN_FUZZ_SANITIZE PROPERTY STRINGS address undefined none)

if(TRELVIN_SANITIZE OR TRELVIN_FUZZ)
  # float-cast-overflow is part of clang's undefined, not of gcc's.
  set(trelvin_sanitizers address,undefined,float-cast-overflow)
  if(TRELVIN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      message(FATAL_ERROR "TRELVIN_FUZZ needs clang++ (-DCMAKE_CXX_COMPILER=clang++)")
    endif()
    # The fuzz targets link the fuzzer's main themselves; everything else is only
    # instrumented for it.
    if(TRELVIN_FUZZ_SANITIZE STREQUAL "address")
      set(trelvin_sanitizers fuzzer-no-link,${trelvin_sanitizers})
    elseif(TRELVIN_FUZZ_SANITIZE STREQUAL "undefined")
      set(trelvin_sanitizers fuzzer-no-link,undefined,float-cast-overflow)
    elseif(TRELVIN_FUZZ_SANITIZE STREQUAL "none")
      set(trelvin_sanitizers fuzzer-no-link)
    else()
      message(FATAL_ERROR "TRELVIN_FUZZ_SANITIZE is address, undefined or none")
    endif()
  endif()
  add_compile_options(-fsanitize=${trelvin_sanitizers} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${trelvin_sanitizers} -fno-sanitize-recover=all)
endif()
