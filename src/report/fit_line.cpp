// The screen line of one figure-of-merit fit.
#include "report/report.h"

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

}  // namespace orv
