// Cryptographic building blocks of the service: random values, digests, base64 and the
// Argon2id verifier that stands between a client's authentication key and the database.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvelle::crypto {

// Must run once before any other call; safe to call again.
void initialize();

std::string random_bytes(std::size_t count);
// 32 random bytes as 44-character standard base64 text (the form of salts and random keys).
std::string random_key_b64();
// 32 random bytes as 64 lowercase hex digits: bearer tokens and verification tokens.
std::string random_token();
// A random RFC 4122 version 4 identifier.
std::string random_uuid();

std::string sha256(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);
std::string to_hex(std::string_view bytes, bool upper = false);

std::string base64_encode(std::string_view bytes);
// Strict standard base64 with padding; returns false on anything else.
bool base64_decode(std::string_view text, std::string& out);
bool is_base64(std::string_view text);

// PBKDF2-HMAC-SHA-256 over the UTF-8 password and the salt text's bytes.
std::string pbkdf2_sha256(std::string_view password, std::string_view salt,
                          std::uint32_t iterations, std::size_t length);

// Argon2id cost; production uses libsodium's interactive limits.
struct HashCost {
  unsigned long long ops;
  std::size_t memory_bytes;
  static HashCost production();
  static HashCost minimal();  // for tests only
};

// Argon2id of a client-supplied secret with a fresh per-call salt, in libsodium's encoded form.
std::string hash_secret(std::string_view secret, HashCost cost);
bool verify_secret(std::string_view encoded, std::string_view secret);

// Overwrites a secret held in memory before it is released.
void wipe(std::string& secret);

// Constant-time comparison of equal-length byte strings.
bool equal_constant_time(std::string_view a, std::string_view b);

}  // namespace orvelle::crypto
