# The layers of the program, checked on its #include lines, from the top:
#   run control (src/run) -> front doors (the measurement file, the comparison
#   of results files) -> layouts (report, publish, uncertainty) -> analysis
#   -> physics subsystems -> foundation (src/core).
# A folder of src/ includes its own headers and those of the layers below
# its own, never one beside it or above: a physics subsystem only the
# foundation, the analysis the physics, a layout the analysis and what is
# below it but no other layout, the measurement file (which resolves its
# names against the data table) and the comparison (which reads results
# files back and lays out through publish) everything but the run control. Every
# folder of src/ has its layer, so a new one is placed before it can build.
# A folder offers one header, FOLDER/FOLDER.h: its other headers are
# included only by its own sources and its own tests (the foundation and the
# run control offer several). The tests of a folder may take what their
# folder's layer and the layers below offer, so nothing below the run
# control is tested through it; the test support only the foundation. The
# companion programs share the program's model, not its run control.
#
#   cmake -DROOT=<repository> -P check_layers.cmake
cmake_minimum_required(VERSION 3.20)

set(layer_names foundation physics analysis layouts "front doors" "run control")
set(layer_0 core)
set(layer_1 counting efficiency quenching settings spectrum statistics)
set(layer_2 analysis)
set(layer_3 report publish uncertainty)
set(layer_4 measurement compare)
set(layer_5 run)
foreach(i RANGE 5)
  foreach(f IN LISTS layer_${i})
    set(rank_${f} ${i})
  endforeach()
endforeach()
# Folders whose every header is public.
set(open_folders core run)
# Folders of tests/ that mirror none of src/, with the highest layer they may
# include: the test support, the readers' fuzz targets, the companion
# programs' tests; the layers and install tests include nothing.
set(test_rank_support 0)
set(test_rank_fuzz 4)
set(test_rank_tools 4)
set(test_rank_layers 0)
set(test_rank_install 0)
# Header folders of the companion programs and the benchmarks (tools/sim).
set(outside sim)

set(faults "")

# Every folder of src/ is in a layer; every folder of tests/ mirrors one or
# is named above.
file(GLOB src_dirs LIST_DIRECTORIES true RELATIVE ${ROOT}/src ${ROOT}/src/*)
foreach(d IN LISTS src_dirs)
  if(IS_DIRECTORY ${ROOT}/src/${d} AND NOT DEFINED rank_${d})
    list(APPEND faults "src/${d}: a folder in no layer: give it its place in tests/layers/check_layers.cmake")
  endif()
endforeach()
file(GLOB test_dirs LIST_DIRECTORIES true RELATIVE ${ROOT}/tests ${ROOT}/tests/*)
foreach(d IN LISTS test_dirs)
  if(IS_DIRECTORY ${ROOT}/tests/${d} AND NOT DEFINED rank_${d} AND NOT DEFINED test_rank_${d})
    list(APPEND faults "tests/${d}: mirrors no folder of src/ and is not a known test folder")
  endif()
endforeach()

file(GLOB_RECURSE files RELATIVE ${ROOT}
  ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp
  ${ROOT}/tools/*.h ${ROOT}/tools/*.cpp ${ROOT}/bench/*.h ${ROOT}/bench/*.cpp)

set(include_line "^[ \t]*#[ \t]*include[ \t]*\"[a-z0-9_]+/[a-z0-9_]+\\.h\"")
foreach(file IN LISTS files)
  string(REGEX MATCH "^(src|tests|tools|bench)/([^/]+)" _ ${file})
  set(top ${CMAKE_MATCH_1})
  set(folder ${CMAKE_MATCH_2})
  # The highest layer this file may include, and whether a layer's own
  # folder is the file's (src: only its own folder at its own layer).
  set(limit "")
  if(top STREQUAL "src")
    if(DEFINED rank_${folder})
      math(EXPR limit "${rank_${folder}} - 1")
    endif()
  elseif(top STREQUAL "tests")
    if(DEFINED rank_${folder})
      set(limit ${rank_${folder}})
    elseif(DEFINED test_rank_${folder})
      set(limit ${test_rank_${folder}})
    endif()
  elseif(top STREQUAL "tools")
    set(limit 4)
  else()
    set(limit 5)
  endif()
  file(STRINGS ${ROOT}/${file} includes REGEX "${include_line}")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z0-9_]+)/([a-z0-9_]+)\\.h\".*" "\\1;\\2" parts "${line}")
    list(GET parts 0 to)
    list(GET parts 1 header)
    set(fault "")
    if(to IN_LIST outside)
      if(top STREQUAL "src")
        set(fault "the program includes ${to}/, a header of the companion programs")
      endif()
    elseif(NOT DEFINED rank_${to})
      set(fault "${to}/ is no folder of src/")
    elseif(limit STREQUAL "")
      # The file's own folder is reported above.
    elseif(NOT to STREQUAL folder AND rank_${to} GREATER limit)
      list(GET layer_names ${rank_${to}} above)
      if(to STREQUAL "run" AND top STREQUAL "tools")
        set(fault "a companion program includes the run control; it shares the model, not the dialogue")
      elseif(top STREQUAL "src")
        set(fault "${folder}/ includes ${to}/, of the ${above} layer, which is not below its own")
      else()
        set(fault "${top}/${folder}/ includes ${to}/, of the ${above} layer, above the one it tests")
      endif()
    elseif(NOT to IN_LIST open_folders AND NOT header STREQUAL to AND NOT folder STREQUAL to)
      set(fault "${to}/${header}.h is inside ${to}/, whose header is ${to}/${to}.h")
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
