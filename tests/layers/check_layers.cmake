# The layers of the program, checked on its #include lines, from the top:
#   run control (src/run) -> measurement file -> layouts (report, publish,
#   uncertainty) -> analysis -> physics subsystems -> foundation (src/core).
# The foundation includes only itself; a physics subsystem only the
# foundation and itself; the analysis the physics and the foundation; a
# layout the analysis and what is below it, never another layout; the
# measurement file (src/measurement), which resolves its names against the
# data table, everything but the run control; nothing below the run control
# includes it. A folder offers one header, FOLDER/FOLDER.h: its other headers
# are included only by its own sources and its own tests. The companion
# programs share the program's model, not its run control.
#
#   cmake -DROOT=<repository> -P check_layers.cmake
cmake_minimum_required(VERSION 3.20)
set(physics counting efficiency quenching settings spectrum statistics)
set(analysis analysis)
set(layouts report publish uncertainty)
set(front measurement)
set(subsystems ${physics} ${analysis} ${layouts})
set(faults "")

file(GLOB_RECURSE files RELATIVE ${ROOT}
  ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp
  ${ROOT}/tools/*.h ${ROOT}/tools/*.cpp ${ROOT}/bench/*.h ${ROOT}/bench/*.cpp)

foreach(file IN LISTS files)
  string(REGEX MATCH "^(src|tests|tools|bench)/([^/]+)" _ ${file})
  set(top ${CMAKE_MATCH_1})
  set(folder ${CMAKE_MATCH_2})
  file(STRINGS ${ROOT}/${file} includes REGEX "^#include \"[a-z_]+/[a-z_]+\\.h\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([a-z_]+)/([a-z_]+)\\.h\".*" "\\1;\\2" parts "${line}")
    list(GET parts 0 to)
    list(GET parts 1 header)
    if(NOT to STREQUAL "core" AND NOT to STREQUAL "run" AND NOT to IN_LIST subsystems AND NOT to IN_LIST front)
      continue()  # a header of the companion programs or the benchmarks
    endif()
    set(fault "")
    if(top STREQUAL "src" AND folder STREQUAL "core" AND NOT to STREQUAL "core")
      set(fault "the foundation includes ${to}/")
    elseif(top STREQUAL "src" AND folder IN_LIST physics
           AND NOT to STREQUAL "core" AND NOT to STREQUAL folder)
      set(fault "the ${folder} subsystem includes ${to}/")
    elseif(top STREQUAL "src" AND folder IN_LIST analysis
           AND NOT to STREQUAL "core" AND NOT to IN_LIST physics AND NOT to STREQUAL folder)
      set(fault "the analysis includes ${to}/, which is above it")
    elseif(top STREQUAL "src" AND folder IN_LIST layouts AND NOT to STREQUAL folder
           AND (to IN_LIST layouts OR to IN_LIST front OR to STREQUAL "run"))
      set(fault "the ${folder} layout includes ${to}/")
    elseif(top STREQUAL "src" AND folder IN_LIST front AND to STREQUAL "run")
      set(fault "the ${folder} layer includes the run control")
    elseif(to STREQUAL "run" AND top STREQUAL "tools")
      set(fault "a companion program includes the run control; it shares the model, not the dialogue")
    elseif((to IN_LIST subsystems OR to IN_LIST front) AND NOT header STREQUAL to AND NOT folder STREQUAL to)
      set(fault "${to}/${header}.h is inside the ${to} subsystem, whose header is ${to}/${to}.h")
    endif()
    if(fault)
      list(APPEND faults "${file}: ${line}: ${fault}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "Includes against the layers:\n${text}")
endif()
list(LENGTH files n)
message(STATUS "${n} files follow the layers")
