// Key pairs are registered once per account; public keys are looked up by address.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <thread>

#include "crypto/crypto.h"
#include "test_server.h"

namespace orvelle::testing {
namespace {

// A fresh RSA public key as base64 DER SubjectPublicKeyInfo.
std::string rsa_spki_b64(unsigned bits = 2048, unsigned long exponent = 65537) {
  // The context and the key are held in unique_ptrs with the OpenSSL free functions as deleters,
  // so both are released on every return path.
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr), &EVP_PKEY_CTX_free);
  EVP_PKEY_keygen_init(ctx.get());
  // The defaults of 2048 bits and exponent 65537 give a key the server accepts. The refusal test
  // passes 1024 bits, or exponent 3, to get keys it must refuse.
  EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(bits));
  BIGNUM* e = BN_new();
  BN_set_word(e, exponent);
  // The set1 call takes its own reference to the exponent, which is why e can be freed on the very
  // next line.
  EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e);
  BN_free(e);
  EVP_PKEY* raw = nullptr;
  EVP_PKEY_keygen(ctx.get(), &raw);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, &EVP_PKEY_free);
  unsigned char* der = nullptr;
  // When der is null, i2d_PUBKEY allocates the buffer itself and returns its length. The bytes are
  // copied into a string before the buffer is freed with OPENSSL_free.
  int len = i2d_PUBKEY(key.get(), &der);
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(len));
  OPENSSL_free(der);
  return crypto::base64_encode(out);
}

nlohmann::json key_pair_body(const std::string& public_key, const std::string& label) {
  // The ciphertext and iv sealed under label serve as the wrapped private key and its iv.
  // Different labels give different wrapped keys, which the same-public-key case relies on.
  auto s = sealed(label);
  return {{"public_key", public_key},
          {"wrapped_private_key", s["ciphertext"]},
          {"wrapped_private_key_iv", s["iv"]}};
}

TEST(KeyPairs, RegisteredOnceAndNeverReplacedByAnotherRegistration) {
  TestServer server;
  auto token = server.sign_up("keys@example.com");
  // A new account starts without a key pair.
  EXPECT_EQ(server.get("/api/auth/me", token).json["has_keypair"], false);

  const std::string first = rsa_spki_b64();
  auto body = key_pair_body(first, "private one");
  // Registering answers 200, after which /api/auth/me shows has_keypair and returns the wrapped
  // key just sent.
  ASSERT_EQ(server.post("/api/auth/keypair", body, token).status, 200u);
  auto me = server.get("/api/auth/me", token).json;
  EXPECT_EQ(me["has_keypair"], true);
  EXPECT_EQ(me["wrapped_private_key"], body["wrapped_private_key"]);

  // A token alone must not be able to replace the sealed private key, not even under the same
  // public key (that would destroy the key everything shared with this account opens with).
  const struct {
    const char* what;
    nlohmann::json body;
  } seconds[] = {
      {"same public key, other seal", key_pair_body(first, "garbage under the same key")},
      {"other public key", key_pair_body(rsa_spki_b64(), "two")},
  };
  // Each second registration is refused with 409 and a fixed sentence, and the stored wrapped key
  // and iv stay those of the first registration.
  for (const auto& second : seconds) {
    auto reply = server.post("/api/auth/keypair", second.body, token);
    EXPECT_EQ(reply.status, 409u) << second.what;
    EXPECT_EQ(reply.message(), "Your account already has a key pair.") << second.what;
    me = server.get("/api/auth/me", token).json;
    EXPECT_EQ(me["wrapped_private_key"], body["wrapped_private_key"]) << second.what;
    EXPECT_EQ(me["wrapped_private_key_iv"], body["wrapped_private_key_iv"]) << second.what;
  }
  // The address is sent with an upper-case local part and an encoded @, yet the lookup finds the
  // account. Matching therefore ignores case once the query is decoded.
  auto lookup = server.get("/api/users/lookup-public-key?email=KEYS%40example.com", token);
  ASSERT_EQ(lookup.status, 200u);
  EXPECT_EQ(lookup.json["data"]["public_key"], first);
  EXPECT_EQ(lookup.json["data"]["user_id"], me["id"]);
}

TEST(KeyPairs, TwoDevicesRacingLeaveExactlyOnePair) {
  TestServer server;
  auto token = server.sign_up("race@example.com");
  std::vector<std::string> keys = {rsa_spki_b64(), rsa_spki_b64(), rsa_spki_b64(), rsa_spki_b64()};
  std::vector<unsigned> statuses(keys.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // i is captured by value, and each thread writes only its own slot of statuses, so the vector
    // needs no lock.
    threads.emplace_back([&, i] {
      statuses[i] = server.post("/api/auth/keypair", key_pair_body(keys[i], "k"), token).status;
    });
  }
  for (auto& t : threads) t.join();
  // Of the four concurrent registrations, exactly one wins with 200 and the other three get 409.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200u), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409u), 3);
  auto on_file = server.get("/api/users/lookup-public-key?email=race@example.com", token);
  // The key on file must be the winner's, not that of whichever request finished last.
  std::size_t winner = std::find(statuses.begin(), statuses.end(), 200u) - statuses.begin();
  EXPECT_EQ(on_file.json["data"]["public_key"], keys.at(winner));
}

TEST(KeyPairs, RefusesKeysThatAreNotRsa2048WithTheUsualExponent) {
  TestServer server;
  auto token = server.sign_up("malformed@example.com");
  std::string good = rsa_spki_b64();
  std::string der;
  // The decoded DER of a good key is the base for the trailing-bytes case.
  ASSERT_TRUE(crypto::base64_decode(good, der));
  struct Case {
    const char* what;
    nlohmann::json body;
    const char* field;
  };
  // with() changes one field of a valid body. A nullptr value sets that field to JSON null; it
  // does not remove the key.
  auto with = [&](const char* key, nlohmann::json value) {
    auto b = key_pair_body(good, "p");
    b[key] = std::move(value);
    return b;
  };
  const Case cases[] = {
      {"not base64", with("public_key", "not a key!"), "public_key"},
      {"random bytes", with("public_key", crypto::base64_encode(std::string(294, 'x'))),
       "public_key"},
      {"1024-bit modulus", with("public_key", rsa_spki_b64(1024)), "public_key"},
      {"exponent 3", with("public_key", rsa_spki_b64(2048, 3)), "public_key"},
      {"trailing bytes", with("public_key", crypto::base64_encode(der + "x")), "public_key"},
      {"short IV", with("wrapped_private_key_iv", crypto::base64_encode("12345678")),
       "wrapped_private_key_iv"},
      {"empty sealed key", with("wrapped_private_key", ""), "wrapped_private_key"},
      {"missing public key", with("public_key", nullptr), "public_key"},
  };
  for (const auto& c : cases) {
    auto reply = server.post("/api/auth/keypair", c.body, token);
    EXPECT_EQ(reply.status, 422u) << c.what;
    EXPECT_TRUE(reply.json["errors"].contains(c.field)) << c.what << ": " << reply.body;
  }
  // No refused registration left a key pair behind.
  EXPECT_EQ(server.get("/api/auth/me", token).json["has_keypair"], false);
}

TEST(PublicKeyLookup, UnknownAndKeylessAddressesLookTheSameAndOnlyMissesAreLimited) {
  TestServer server;
  auto token = server.sign_up("looker@example.com");
  server.add_account("keyless@example.com");
  auto owner = server.sign_up("owner@example.com");
  ASSERT_EQ(server.post("/api/auth/keypair", key_pair_body(rsa_spki_b64(), "o"), owner).status,
            200u);

  auto unknown = server.get("/api/users/lookup-public-key?email=nobody@example.com", token);
  auto keyless = server.get("/api/users/lookup-public-key?email=keyless@example.com", token);
  EXPECT_EQ(unknown.status, 404u);
  EXPECT_EQ(keyless.status, 404u);
  // Unknown and keyless addresses give identical 404 bodies, so a caller cannot tell the two
  // apart.
  EXPECT_EQ(unknown.body, keyless.body);
  // Without a token the lookup answers 401.
  EXPECT_EQ(server.get("/api/users/lookup-public-key?email=owner@example.com").status, 401u);

  // Hits are free: a rotation looks up every member.
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(server.get("/api/users/lookup-public-key?email=owner@example.com", token).status,
              200u);
  }
  // Two misses so far; the limit allows thirty per window.
  for (int miss = 2; miss < 30; ++miss) {
    ASSERT_EQ(
        server
            .get("/api/users/lookup-public-key?email=x" + std::to_string(miss) + "@example.com",
                 token)
            .status,
        404u);
  }
  // The 31st miss gets 429, and from then on hits are refused as well.
  EXPECT_EQ(server.get("/api/users/lookup-public-key?email=x@example.com", token).status, 429u);
  EXPECT_EQ(server.get("/api/users/lookup-public-key?email=owner@example.com", token).status, 429u);
  // The limit is per caller: another account still looks up freely.
  EXPECT_EQ(server.get("/api/users/lookup-public-key?email=owner@example.com", owner).status, 200u);
  // After the window passes, the caller may look up again.
  server.clock().advance(std::chrono::minutes(16));
  EXPECT_EQ(server.get("/api/users/lookup-public-key?email=owner@example.com", token).status, 200u);
}

}  // namespace
}  // namespace orvelle::testing
