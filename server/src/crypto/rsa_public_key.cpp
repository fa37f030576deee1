/*
 * Parses DER public keys with OpenSSL and accepts one only when it is an RSA key with a 2048-bit
 * modulus and exponent 65537.
 */
#include "crypto/rsa_public_key.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace orvelle::crypto {

bool is_rsa2048_spki(std::string_view der) {
  // Empty input and input over 4096 bytes are refused before the parser sees them.
  if (der.empty() || der.size() > 4096) return false;
  const auto* start = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* cursor = start;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der.size())), &EVP_PKEY_free);
  if (!key) return false;
  // Trailing bytes would make two clients read different keys from one text.
  if (cursor != start + der.size()) return false;
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return false;
  if (EVP_PKEY_get_bits(key.get()) != 2048) return false;
  BIGNUM* exponent = nullptr;
  // The call allocates a BIGNUM that is owned here, so it is freed before returning on every path
  // past this point.
  if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_E, &exponent) != 1) return false;
  bool ok = BN_is_word(exponent, 65537) == 1;
  BN_free(exponent);
  return ok;
}

}  // namespace orvelle::crypto
