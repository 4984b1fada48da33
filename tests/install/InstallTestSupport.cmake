# Steps shared by the install tests: running a command, comparing texts, and the C
# client of the installed library built through pkg-config alone.

# Stops the test unless every variable named is set (with -D on the command line).
function(require_variables)
  foreach(var ${ARGN})
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "${var} is not set")
    endif()
  endforeach()
endfunction()

# Runs a command and stops the test when it fails; its standard output is left in
# the variable named by OUTPUT.
function(run_step name)
  cmake_parse_arguments(PARSE_ARGV 1 step "" "OUTPUT;WORKING_DIRECTORY" "COMMAND")
  if(NOT step_WORKING_DIRECTORY)
    set(step_WORKING_DIRECTORY ${WORK_DIR})
  endif()
  execute_process(COMMAND ${step_COMMAND}
    WORKING_DIRECTORY ${step_WORKING_DIRECTORY}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name} failed (${result}):\n${out}\n${err}")
  endif()
  if(step_OUTPUT)
    set(${step_OUTPUT} "${out}" PARENT_SCOPE)
  endif()
endfunction()

function(expect_equal what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}:\n--- expected\n${expected}\n--- got\n${actual}")
  endif()
endfunction()

# The client project in client/, built with find_package against `prefix` alone, run
# and its exact output checked. The package registry is off, and the cache must show the
# package was taken from the prefix.
function(check_cxx_client prefix)
  run_step("client configure" COMMAND ${CMAKE_COMMAND}
    -S ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/client -B ${WORK_DIR}/client-build
    -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${CONFIG}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
  file(STRINGS ${WORK_DIR}/client-build/CMakeCache.txt found REGEX "^trelvin_DIR:")
  expect_equal("package found at" "${found}"
    "trelvin_DIR:PATH=${prefix}/lib/cmake/trelvin")

  run_step("client build" COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/client-build
                                  --config ${CONFIG})
  find_program(client client PATHS ${WORK_DIR}/client-build
    PATH_SUFFIXES ${CONFIG} NO_DEFAULT_PATH REQUIRED)
  run_step("client run" COMMAND ${client} OUTPUT client_output)
  expect_equal("client output" "${client_output}" "\
zyx 10 20 30 -> z 10.00 y 20.00 x 30.00
xyz 10 20 30 -> z 33.75 y 11.82 x 19.01
client warning [File] Could not open the file 'no-such-take.dat'.
missing file: no record
")
endfunction()

# The installed tool on a copy of the installed example, in ${WORK_DIR}/take: silent,
# the recording moved aside unchanged, one output row per recorded row; the hips columns
# pass through.
function(check_installed_tool prefix)
  file(COPY ${prefix}/share/doc/trelvin/examples/ DESTINATION ${WORK_DIR}/take)
  run_step("installed trelvin" COMMAND ${prefix}/bin/trelvin old.bod new.bod walk.cap
    WORKING_DIRECTORY ${WORK_DIR}/take OUTPUT tool_output)
  expect_equal("trelvin output" "${tool_output}" "")
  file(READ ${prefix}/share/doc/trelvin/examples/walk.dat recorded)
  file(READ ${WORK_DIR}/take/,walk.dat moved_aside)
  expect_equal("moved-aside take" "${moved_aside}" "${recorded}")
  file(STRINGS ${WORK_DIR}/take/walk.dat rows)
  list(LENGTH rows nrows)
  expect_equal("rows written" "${nrows}" "12")
  set(hips " 0.00\t 96.26\t 0.00\t-27.19\t-32.09\t-4.62\t")
  string(LENGTH "${hips}" length)
  list(GET rows 0 first)
  string(SUBSTRING "${first}" 0 ${length} first)
  expect_equal("hips columns of row 1" "${first}" "${hips}")
endfunction()

# The pkg-config program, or a skip: the test prints the line its SKIP_REGULAR_EXPRESSION
# looks for and ends without failing.
macro(find_pkg_config_or_skip)
  find_program(PKG_CONFIG NAMES pkg-config pkgconf)
  if(NOT PKG_CONFIG)
    message("SKIPPED: neither pkg-config nor pkgconf is installed (package pkgconf)")
    return()
  endif()
endmacro()

# Builds the C client of c_client/ against the library installed in `prefix`, with the C
# compiler as C11 and with only what pkg-config says, and checks what it prints: once
# with the client's own warning output, once with the library's default. Every public
# header also compiles on its own as strict C11.
function(check_c_clients prefix)
  # pkg-config sees the installed file and nothing else.
  set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/lib/pkgconfig)
  unset(ENV{PKG_CONFIG_PATH})
  run_step("pkg-config --modversion" COMMAND ${PKG_CONFIG} --modversion trelvin
    OUTPUT version)
  expect_equal("pkg-config version" "${version}" "${VERSION}\n")
  run_step("pkg-config --cflags" COMMAND ${PKG_CONFIG} --cflags trelvin OUTPUT cflags)
  run_step("pkg-config --libs" COMMAND ${PKG_CONFIG} --libs trelvin OUTPUT libs)
  separate_arguments(cflags UNIX_COMMAND "${cflags}")
  separate_arguments(libs UNIX_COMMAND "${libs}")
  set(strict -std=c11 -Wall -Wextra -Werror)

  set(dir ${WORK_DIR}/c-client)
  file(MAKE_DIRECTORY ${dir})
  foreach(header BbVector BoFileIO BoXform GbTransform)
    file(WRITE ${dir}/${header}.c "#include <trelvin/${header}.h>\n")
    run_step("${header}.h as C11" COMMAND ${C_COMPILER} ${strict} -pedantic-errors
      ${cflags} -c ${dir}/${header}.c -o ${dir}/${header}.o)
  endforeach()

  set(source ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/c_client/client.c)
  set(rotations "\
zyx 10 20 30 -> z 10.00 y 20.00 x 30.00
xyz 10 20 30 -> z 33.75 y 11.82 x 19.01
row 1 -> z 170.00 y 10.00 x 20.00
row 2 -> z 200.00 y 10.00 x 20.00 (shifted)
row 3 -> z 230.00 y 12.00 x 22.00 (shifted)
row 4 -> z 160.00 y 15.00 x 25.00
unrolled 1 -> z 10.00 y 95.00 x -170.00
height 90.00 -> 99.00
height 91.50 -> 100.65
height 88.00 -> 96.80
transform rotation 10.00 20.00 30.00
1 FEET = 12 INCHES
")
  set(missing "Could not open the file 'no-such-take.dat'.")
  foreach(row "own;-DCLIENT_WARNING;client warning [File] ${missing}"
              "default;;File:\t${missing}")
    list(GET row 0 name)
    list(GET row 1 define)
    list(GET row 2 warning)
    run_step("C client (${name} warning) build" COMMAND ${C_COMPILER} ${strict}
      ${define} ${cflags} ${source} -o ${dir}/client-${name} ${libs})
    run_step("C client (${name} warning) run" COMMAND ${dir}/client-${name}
      OUTPUT output)
    expect_equal("C client output (${name} warning)" "${output}"
      "${rotations}${warning}\nmissing file: no record\n")
  endforeach()
endfunction()
