// What the process has used so far, for the benchmarks that measure whole runs.
#pragma once

#include <sys/resource.h>

namespace orv::bench {

// Processor time of the whole process (every thread), in seconds.
inline double cpu_seconds() {
  struct rusage ru {};
  ::getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

// The peak resident memory of the process [KiB].
inline long peak_kilobytes() {
  struct rusage ru {};
  ::getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

}  // namespace orv::bench
