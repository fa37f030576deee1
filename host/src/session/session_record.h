// The signed-in account as kept in the credential store, and its JSON codec.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "session/strict_json.h"

namespace orvelle {

struct Session {
  std::string token;  // bearer token of the vault service
  std::string email;
  std::string salt;  // key-derivation salt, exactly as the service returned it
  std::uint32_t kdf_iterations = 0;

  bool operator==(const Session&) const = default;
};

// The stored secret may hold at most this many UTF-16 code units of JSON text (2560 bytes as
// UTF-16), the same on every platform so a record saved on one always fits the other.
inline constexpr std::size_t kMaxSessionTextUtf16Units = 1280;

// Decodes a record from a JSON value: the four keys are required, other keys are ignored, the
// three texts must be strings and `kdfIterations` an integer from 0 to 4294967295.
// Throws strict_json::DecodeError with a text naming the field and the problem.
Session decode_session(const nlohmann::json& value);

// Decodes the stored text: one JSON object with only white space around it; a key given twice,
// or a count written with a fraction or exponent (600000.0, 6e5), is an error.
Session decode_session_text(std::string_view text);

// Compact JSON, keys in the order token, email, salt, kdfIterations; non-ASCII kept as is.
std::string encode_session(const Session& session);

// The record as the value a command returns.
nlohmann::json session_to_json(const Session& session);

// Number of UTF-16 code units the UTF-8 text takes (a character outside the BMP counts two).
std::size_t utf16_length(std::string_view utf8);

// Overwrites a buffer that held secret text before it is released.
void wipe(std::string& text) noexcept;

}  // namespace orvelle
