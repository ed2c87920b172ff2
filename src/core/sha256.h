// SHA-256 (FIPS 180-4) and Base64, for the HTML page's Content-Security-Policy, which admits the
// page's own script by the Base64 of its digest. Small inputs only; no library here offers it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace bb {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::span<const std::uint8_t> bytes);
Sha256Digest Sha256(std::string_view text);

// Standard Base64 (RFC 4648, with '+', '/' and '=' padding).
std::string Base64(std::span<const std::uint8_t> bytes);

}  // namespace bb
