// Field formatters of the record layer: Iw, Fw.d, Aw and A.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// Iw: the integer right-justified in w columns, "-" for negatives; w
// asterisks when it does not fit.
std::string format_I(int w, std::int64_t v);

// Fw.d: v rounded to d decimals (the exact binary value rounded to nearest,
// ties to even), right-justified in w columns. A magnitude below 1 prints with
// no zero before the point (.0500, -.2500); Fw.0 prints "0." for a value that
// rounds to zero. A negative value keeps its sign even when it rounds to zero
// (-.0000); -0.0 prints as 0. A value that does not fit, or that is not a
// finite number, prints as w asterisks.
std::string format_F(int w, int d, double v);

// The number as Fw.d writes it, without the leading blanks: for messages
// that quote a figure the report prints.
std::string format_fixed(int d, double v);

// The one formatter of numbers in messages. Without `digits`: the shortest
// text that reads back as `v`, for a value read, a limit or a count (and the
// outputs that keep full precision). With it: `v` rounded to that many
// significant digits, trailing zeros dropped, for a figure the program
// worked out, whose last digits say nothing ("1.1", not "1.0999999999999999").
std::string shown(float v);
std::string shown(double v);
std::string shown(double v, int digits);

// The tables beside the classic report (the budget on the screen, the
// outputs' tables) lay their numbers out with these two: a number with d
// decimals and a zero before the point ("0.0500"), and a field of w columns
// holding a text right-justified (left-justified with `left`), never cut.
std::string format_decimals(int d, double v);
std::string format_field(int w, std::string_view text, bool left = false);

// Aw: a shorter text right-justified with leading blanks, a longer one cut to
// its first w characters.
std::string format_A(int w, std::string_view s);

// A fixed-width text of the table or a typed name without its padding.
std::string without_trailing_blanks(std::string_view s);

// A value as a message quotes it: printable characters only, the first 24
// and "..." after a longer one.
std::string printable(std::string_view s);

}  // namespace orv
