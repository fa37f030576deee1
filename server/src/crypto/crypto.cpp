/*
 * Provides thin wrappers over libsodium and OpenSSL for random values, hashing, HMAC, hex and
 * base64, PBKDF2, Argon2id secret hashing, wiping and constant-time comparison. Byte strings
 * travel as std::string. initialize must have succeeded before any libsodium-based call is made.
 */
#include "crypto/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <stdexcept>

namespace orvelle::crypto {

void initialize() {
  // sodium_init returns 1 when libsodium is already initialised, so calling this again does not
  // throw. Only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  randombytes_buf(out.data(), out.size());
  return out;
}

// 32 random bytes encode to 44 base64 characters.
std::string random_key_b64() { return base64_encode(random_bytes(32)); }

// 32 random bytes become 64 hex digits.
std::string random_token() { return to_hex(random_bytes(32)); }

// Sets the version nibble of byte 6 to 4 and the top two bits of byte 8 to 10, then splits the 32
// hex digits 8-4-4-4-12, making a version 4 UUID.
std::string random_uuid() {
  std::string b = random_bytes(16);
  b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);
  std::string hex = to_hex(b);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

// Returns the 32 raw digest bytes, not hex. Callers wanting text pass the result to to_hex.
std::string sha256(std::string_view data) {
  std::string out(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()),
                     reinterpret_cast<const unsigned char*>(data.data()), data.size());
  return out;
}

// Uses OpenSSL's one-shot HMAC, which returns 32 bytes for SHA-256. A null return from OpenSSL
// becomes an exception.
std::string hmac_sha256(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len)) {
    throw std::runtime_error("HMAC-SHA-256 failed");
  }
  return std::string(reinterpret_cast<char*>(out), len);
}

// Writes the high nibble first, so byte 0xA5 becomes "a5", or "A5" when upper is set.
std::string to_hex(std::string_view bytes, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 0x0f]);
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  // The length libsodium reports counts a terminating NUL, which is why one byte is dropped below.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // drop the terminating NUL
  return out;
}

// Only padded text whose length is a multiple of four is accepted. The output is sized at 3 bytes
// per 4 characters and then shrunk to what was decoded, so "AAAA" gives 3 bytes and "AA==" gives
// 1. The end check refuses input where decoding stopped before the last character. On a false
// result, out may hold leftover bytes.
bool base64_decode(std::string_view text, std::string& out) {
  if (text.size() % 4 != 0) return false;
  out.assign(text.size() / 4 * 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return false;
  }
  out.resize(len);
  return true;
}

bool is_base64(std::string_view text) {
  std::string ignored;
  return base64_decode(text, ignored);
}

// Throws unless OpenSSL reports success. Iterations, lengths and sizes are passed to OpenSSL as
// int.
std::string pbkdf2_sha256(std::string_view password, std::string_view salt,
                          std::uint32_t iterations, std::size_t length) {
  std::string out(length, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                        static_cast<int>(length),
                        reinterpret_cast<unsigned char*>(out.data())) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  return out;
}

HashCost HashCost::production() {
  // Uses libsodium's interactive Argon2 limits.
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

HashCost HashCost::minimal() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

// The result is libsodium's self-describing string, which carries the algorithm, the cost and a
// fresh random salt. Hashing the same secret twice therefore gives different strings, and
// verify_secret reads the cost back from the string.
std::string hash_secret(std::string_view secret, HashCost cost) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, secret.data(), secret.size(), cost.ops, cost.memory_bytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("Argon2id hashing ran out of memory");
  }
  return out;
}

bool verify_secret(std::string_view encoded, std::string_view secret) {
  // Returns false for a wrong secret and also for a string that is not a valid encoding.
  std::string copy(encoded);  // libsodium wants a NUL-terminated string
  return crypto_pwhash_str_verify(copy.c_str(), secret.data(), secret.size()) == 0;
}

void wipe(std::string& secret) {
  // Zeroes the bytes in this string's buffer before clearing it. Copies made elsewhere are not
  // touched.
  sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

bool equal_constant_time(std::string_view a, std::string_view b) {
  // An early return on a length mismatch means the lengths themselves are not hidden. Only the
  // comparison of equal-length contents takes constant time.
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace orvelle::crypto
