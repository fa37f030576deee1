// Checks on the public keys users register: the client's key pairs are RSA-OAEP with a 2048-bit
// modulus and exponent 65537, exported as DER SubjectPublicKeyInfo.
#pragma once

#include <string_view>

namespace orvelle::crypto {

// True when `der` is exactly one DER SubjectPublicKeyInfo of an RSA key with a 2048-bit modulus
// and public exponent 65537, with nothing after it.
bool is_rsa2048_spki(std::string_view der);

}  // namespace orvelle::crypto
