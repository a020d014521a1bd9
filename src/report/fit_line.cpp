// The screen line of one figure-of-merit fit, and the notice of one that
// stopped at its iteration limit.
#include "report/report.h"

#include <string>

#include "core/format.h"

namespace orv {

Record fit_record(std::int32_t ITER, bool limit_reached, double ETA1M) {
  Record r;
  if (limit_reached)
    r.lit(" ITER= ")
        .I(3, ITER)
        .lit(" *** AMOEBA exceeds maximum iterations !  (ETA1M=")
        .F(7, 4, ETA1M)
        .lit(")");
  else
    r.lit(" ITER =").I(3, ITER);
  return r;
}

Warning iteration_limit_notice(std::int32_t IS, std::int32_t IP, std::int32_t slot, double XKB, double PARL,
                               std::int32_t ITER) {
  return {"iteration_limit", IS, IP, slot, XKB, PARL,
          "the figure-of-merit fit of source " + std::to_string(IS) + ", counting point " + std::to_string(IP) +
              ", kB = " + format_fixed(5, XKB) + " cm/MeV stopped at the iteration limit of " +
              std::to_string(ITER) + ": its figures of merit are those reached, not converged"};
}

}  // namespace orv
