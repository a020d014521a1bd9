// The TOML reader compiled once for the whole library.
#define TOML_IMPLEMENTATION
#include "measurement/section.h"
