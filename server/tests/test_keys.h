// Key material for tests that need accounts with key pairs: one RSA-2048 public key made once
// per test process (key generation is slow, and the service never checks that two accounts hold
// different keys), and an RSA-OAEP-sized wrap.
#pragma once

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "crypto/crypto.h"
#include "test_server.h"

namespace orvelle::testing {

inline const std::string& shared_rsa_spki_b64() {
  static const std::string key = [] {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY_keygen_init(ctx.get());
    EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 2048);
    EVP_PKEY* raw = nullptr;
    EVP_PKEY_keygen(ctx.get(), &raw);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(raw, &EVP_PKEY_free);
    unsigned char* der = nullptr;
    int len = i2d_PUBKEY(pkey.get(), &der);
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(len));
    OPENSSL_free(der);
    return crypto::base64_encode(out);
  }();
  return key;
}

// Registers a key pair for the signed-in account.
inline void give_key_pair(TestServer& server, const std::string& token) {
  auto s = sealed("private key");
  auto reply = server.post("/api/auth/keypair",
                           {{"public_key", shared_rsa_spki_b64()},
                            {"wrapped_private_key", s["ciphertext"]},
                            {"wrapped_private_key_iv", s["iv"]}},
                           token);
  if (reply.status != 200) throw std::runtime_error("key pair refused: " + reply.body);
}

// What a client sends as an RSA-OAEP wrap under a 2048-bit key: 256 bytes, base64.
inline std::string rsa_wrap_stand_in(const std::string& label) {
  std::string bytes = "wrap:" + label;
  bytes.resize(256, 'w');
  return crypto::base64_encode(bytes);
}

}  // namespace orvelle::testing
