// SHA-256 of the bytes of an input file, so that every output can name
// exactly which table and counting files it was computed from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv {

// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// The digest of the whole file at `path`; nullopt when it cannot be read.
std::optional<std::string> sha256_file(const std::string& path);

}  // namespace orv
