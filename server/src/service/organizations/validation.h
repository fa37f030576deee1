// Checks on what clients send for organizations and collections: names, and the wrapped keys the
// service stores without being able to open them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvelle::organizations {

// The name without surrounding white space when it then holds 1 to `max_chars` characters and
// no control characters; none otherwise.
std::optional<std::string> clean_name(std::string_view name, std::size_t max_chars = 100);

// A sealed value as JSON text, `{"ciphertext":…,"iv":…}`: two base64 strings, a 12-byte IV and
// at least a 16-byte tag. The text is stored as sent.
bool is_sealed_value_json(std::string_view text);

// A 32-byte key wrapped with RSA-OAEP under a 2048-bit public key: 256 bytes in base64.
bool is_rsa_wrap(std::string_view text);

}  // namespace orvelle::organizations
