# The libraries the program is built with, each from a Debian package;
# a missing one stops the configuration with the package to install.
# (tools/install-deps build installs them all.)
function(orvantis_header_library target header package)
  find_path(${target}_INCLUDE_DIR ${header})
  if(NOT ${target}_INCLUDE_DIR)
    message(FATAL_ERROR "${header} was not found: install the Debian package ${package} "
                        "(as root: tools/install-deps build)")
  endif()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${${target}_INCLUDE_DIR})
endfunction()

# The command lines of the program and of the simulator.
orvantis_header_library(orvantis::cli11 CLI/CLI.hpp libcli11-dev)
# The measurement file; its parser is compiled into the program (no shared
# library to install beside it).
orvantis_header_library(orvantis::tomlplusplus toml++/toml.h libtomlplusplus-dev)
# The results file.
orvantis_header_library(orvantis::json nlohmann/json.hpp nlohmann-json3-dev)
