// Passkeys: registration options, registration checked against a software authenticator made
// here (a real P-256 or RSA key, client data and a hand-encoded CBOR attestation object), each
// refusal, listing and removal.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <sys/resource.h>

#include <memory>

#include "crypto/crypto.h"
#include "http/response.h"
#include "service/passkeys/registration.h"
#include "service/passkeys/routes.h"
#include "test_server.h"

namespace orvelle::testing {
namespace {

// passkey_server configures this relying party id and origin, and every Ceremony starts from them
// unless a case changes them.
const char* const kRpId = "vault.example.net";
const char* const kOrigin = "https://vault.example.net";

// --- a minimal CBOR encoder, independent of the service's parser --------------------------

std::string cbor_head(int major, std::uint64_t n) {
  std::string out;
  // The CBOR major type takes the top three bits of the head byte.
  auto type = static_cast<char>(major << 5);
  // Values below 24 fit in the head byte's low five bits. For example, a map of 5 pairs is the
  // single byte 0xa5.
  if (n < 24) return std::string(1, static_cast<char>(type | n));
  // Picks the smallest width that holds n. For example, 1<<25 is 0x02000000, which needs 4 bytes,
  // so an array head becomes 0x9a followed by 02 00 00 00.
  int bytes = n < 0x100 ? 1 : n < 0x10000 ? 2 : n < 0x100000000ull ? 4 : 8;
  out.push_back(static_cast<char>(type | (bytes == 1 ? 24 : bytes == 2 ? 25 : bytes == 4 ? 26 : 27)));
  // Writes the length most significant byte first.
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
  return out;
}
// Negative values use major type 1 and store -1-v. So -7 becomes 6, the single byte 0x26, and -257
// becomes 256, the bytes 0x39 0x01 0x00.
std::string cbor_int(std::int64_t v) {
  return v >= 0 ? cbor_head(0, static_cast<std::uint64_t>(v))
                : cbor_head(1, static_cast<std::uint64_t>(-1 - v));
}
std::string cbor_bytes(const std::string& b) { return cbor_head(2, b.size()) + b; }
std::string cbor_text(const std::string& t) { return cbor_head(3, t.size()) + t; }
// The head counts pairs. Keys and values must already be encoded and are appended in the given
// order, without sorting.
std::string cbor_map(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out = cbor_head(5, pairs.size());
  for (const auto& [k, v] : pairs) out += k + v;
  return out;
}

// The two-byte big-endian credential id length that authData puts in front of the id.
std::string be16(std::size_t n) {
  return {static_cast<char>((n >> 8) & 0xff), static_cast<char>(n & 0xff)};
}

// --- the software authenticator -----------------------------------------------------------

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Copies a key parameter into big-endian bytes without leading zeros, as BN_num_bytes sizes it.
// The usual RSA exponent 65537 comes out as the three bytes 01 00 01.
std::string bn_param(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  EVP_PKEY_get_bn_param(key, name, &bn);
  std::string out(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  BN_free(bn);
  return out;
}

// Holds only a random 16-byte credential id and the encoded public key. The private key is dropped
// once the key is built, because a "none" attestation carries no signature to make.
struct Authenticator {
  std::string credential_id = crypto::random_bytes(16);
  std::string cose_key;

  static Authenticator p256() {
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    // An uncompressed P-256 point is 65 bytes: the byte 0x04 and then the 32-byte x and y
    // coordinates.
    unsigned char point[65];
    std::size_t length = 0;
    EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point,
                                    &length);
    std::string p(reinterpret_cast<char*>(point), length);  // 04 · x · y
    Authenticator a;
    // The COSE labels are kty 1 set to EC2 (2), alg 3 set to ES256 (-7), crv -1 set to P-256 (1),
    // and x at -2 and y at -3, cut from the point after its leading byte.
    a.cose_key = cbor_map({{cbor_int(1), cbor_int(2)},
                           {cbor_int(3), cbor_int(-7)},
                           {cbor_int(-1), cbor_int(1)},
                           {cbor_int(-2), cbor_bytes(p.substr(1, 32))},
                           {cbor_int(-3), cbor_bytes(p.substr(33, 32))}});
    return a;
  }

  static Authenticator rsa2048() {
    Key key(EVP_RSA_gen(2048), EVP_PKEY_free);
    Authenticator a;
    // An RSA COSE key uses kty 3 and alg -257, with the modulus under -1 and the exponent under
    // -2.
    a.cose_key = cbor_map({{cbor_int(1), cbor_int(3)},
                           {cbor_int(3), cbor_int(-257)},
                           {cbor_int(-1), cbor_bytes(bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N))},
                           {cbor_int(-2), cbor_bytes(bn_param(key.get(), OSSL_PKEY_PARAM_RSA_E))}});
    return a;
  }
};

// What an authenticator and browser could hand over; each field can be made wrong.
struct Ceremony {
  std::string type = "webauthn.create";
  std::string origin = kOrigin;
  std::string rp_id = kRpId;
  // Bit 0 is user present and bit 6 is attested credential data. The "no user presence" case keeps
  // only 0x40.
  std::uint8_t flags = 0x41;  // user present, attested credential data
  std::string fmt = "none";
  // When left empty, credential() takes the value from the options or the authenticator, so a case
  // sets only what it breaks.
  std::optional<std::string> challenge;  // default: the options' challenge
  std::optional<std::string> raw_id;     // default: the authenticator's credential id
  std::optional<std::string> cose_key;   // default: the authenticator's key
};

// Builds the registration body a browser would post. clientDataJSON carries the type, challenge
// and origin.
nlohmann::json credential(const Authenticator& a, const nlohmann::json& options,
                          const Ceremony& c = {}) {
  std::string client_data =
      nlohmann::json{{"type", c.type},
                     {"challenge", c.challenge.value_or(options["challenge"].get<std::string>())},
                     {"origin", c.origin},
                     {"crossOrigin", false}}
          .dump();
  // authData is the 32-byte rp id hash, one flag byte, a 4-byte zero sign count, a 16-byte zero
  // authenticator id, the id length, the id and the COSE key. With a 16-byte id, that makes 71
  // bytes before the key.
  std::string auth_data = crypto::sha256(c.rp_id) + std::string(1, static_cast<char>(c.flags)) +
                          std::string("\0\0\0\0", 4) + std::string(16, '\0') +
                          be16(a.credential_id.size()) + a.credential_id +
                          c.cose_key.value_or(a.cose_key);
  std::string attestation = cbor_map({{cbor_text("fmt"), cbor_text(c.fmt)},
                                      {cbor_text("attStmt"), cbor_map({})},
                                      {cbor_text("authData"), cbor_bytes(auth_data)}});
  // The same bytes go out twice: as base64url in id and as standard base64 in rawId. The
  // mismatched case later breaks this pairing.
  std::string raw_id = c.raw_id.value_or(a.credential_id);
  return {{"credential",
           {{"id", passkeys::base64url_encode(raw_id)},
            {"rawId", crypto::base64_encode(raw_id)},
            {"type", "public-key"},
            {"response",
             {{"clientDataJSON", passkeys::base64url_encode(client_data)},
              {"attestationObject", crypto::base64_encode(attestation)}}}}}};
}

std::unique_ptr<TestServer> passkey_server() {
  return std::make_unique<TestServer>([](ServiceConfig& config) {
    config.passkey_rp_id = kRpId;
    // The configured origin is listed second, so registration must look past the first entry to
    // accept it.
    config.passkey_origins = {"https://other.example.net", kOrigin};
  });
}

nlohmann::json options_for(TestServer& server, const std::string& token) {
  // The options request sends no body. It expects 200 and returns the whole options object,
  // challenge included.
  auto reply = server.request("POST", "/api/passkeys/register/options", std::nullopt, token);
  EXPECT_EQ(reply.status, 200u) << reply.body;
  return reply.json;
}

// A decode failure marks the test failed but still returns whatever bytes were produced.
std::string decoded_url(const nlohmann::json& text) {
  std::string bytes;
  EXPECT_TRUE(passkeys::base64url_decode(text.get<std::string>(), bytes)) << text;
  return bytes;
}

TEST(Passkeys, OptionsOfferAFreshChallengeARandomHandleAndExcludeRegisteredKeys) {
  auto server = passkey_server();
  auto token = server->sign_up("options@example.com");
  auto options = options_for(*server, token);
  EXPECT_EQ(options["rp"]["id"], kRpId);
  // The challenge and the user handle are both 32 random bytes, and the handle must not contain
  // the account's address.
  EXPECT_EQ(decoded_url(options["challenge"]).size(), 32u);
  std::string handle = decoded_url(options["user"]["id"]);
  EXPECT_EQ(handle.size(), 32u);
  EXPECT_EQ(handle.find("options@example.com"), std::string::npos);
  EXPECT_EQ(options["user"]["name"], "options@example.com");
  EXPECT_EQ(options["pubKeyCredParams"],
            nlohmann::json::parse(
                R"([{"type":"public-key","alg":-7},{"type":"public-key","alg":-257}])"));
  EXPECT_EQ(options["excludeCredentials"], nlohmann::json::array());
  EXPECT_EQ(options["timeout"], 300000);

  // Every options call issues a new challenge while keeping the account's handle.
  auto again = options_for(*server, token);
  EXPECT_NE(again["challenge"], options["challenge"]);
  EXPECT_EQ(again["user"]["id"], options["user"]["id"]);  // stable per account
  auto other = server->sign_up("someone@example.com");
  EXPECT_NE(options_for(*server, other)["user"]["id"], options["user"]["id"]);

  // Once a key is registered, its id is offered back in excludeCredentials as base64url.
  auto key = Authenticator::p256();
  ASSERT_EQ(server->post("/api/passkeys/register", credential(key, again), token).status, 201u);
  auto after = options_for(*server, token);
  ASSERT_EQ(after["excludeCredentials"].size(), 1u);
  EXPECT_EQ(decoded_url(after["excludeCredentials"][0]["id"]), key.credential_id);
  EXPECT_EQ(after["excludeCredentials"][0]["type"], "public-key");
}

TEST(Passkeys, RegistrationWithASoftwareAuthenticatorSucceedsForP256AndRsa) {
  auto server = passkey_server();
  server->add_account("keys@example.com");
  // The passkey's name is derived from this session's user agent, so both keys below get the same
  // name.
  auto token = server->login(
      "keys@example.com",
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Orvelle/0.1");
  // Each registration asks for fresh options, because a challenge serves a single attempt.
  for (auto key : {Authenticator::p256(), Authenticator::rsa2048()}) {
    auto reply =
        server->post("/api/passkeys/register", credential(key, options_for(*server, token)), token);
    ASSERT_EQ(reply.status, 201u) << reply.body;
    EXPECT_EQ(reply.json["data"]["name"], "Orvelle desktop on Windows");
  }
  auto list = server->get("/api/passkeys", token).json["data"];
  ASSERT_EQ(list.size(), 2u);
  for (const auto& p : list) {
    EXPECT_FALSE(p["id"].get<std::string>().empty());
    EXPECT_FALSE(p["created_at"].get<std::string>().empty());
  }
  // Only public material is kept: the COSE key the authenticator sent, as base64.
  auto stored = server->db().query("SELECT public_key, algorithm FROM passkeys ORDER BY algorithm");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].integer(1), -257);
  EXPECT_EQ(stored[1].integer(1), -7);
}

TEST(Passkeys, EachFaultyRegistrationIsRefusedAndStoresNothing) {
  auto server = passkey_server();
  auto token = server->sign_up("faults@example.com");
  // A second session of the same account, whose options must not serve the first session.
  auto other_session = server->login("faults@example.com");
  auto key = Authenticator::p256();
  // Coordinates made of repeated bytes that are not a point on P-256.
  std::string not_on_curve =
      cbor_map({{cbor_int(1), cbor_int(2)},
                {cbor_int(3), cbor_int(-7)},
                {cbor_int(-1), cbor_int(1)},
                {cbor_int(-2), cbor_bytes(std::string(32, '\x01'))},
                {cbor_int(-3), cbor_bytes(std::string(32, '\x02'))}});
  // An OKP key with algorithm -8, which is absent from the pubKeyCredParams the options offer.
  std::string ed25519 = cbor_map({{cbor_int(1), cbor_int(1)},
                                  {cbor_int(3), cbor_int(-8)},
                                  {cbor_int(-1), cbor_int(6)},
                                  {cbor_int(-2), cbor_bytes(std::string(32, '\x01'))}});

  struct Case {
    const char* what;
    std::function<void(Ceremony&)> tamper;
    const char* message_part;
  };
  // Each case changes one field of an otherwise valid ceremony, and message_part is a substring
  // the refusal must contain.
  const std::vector<Case> cases = {
      {"a sign-in answer instead of a registration", [](Ceremony& c) { c.type = "webauthn.get"; },
       "not a passkey registration"},
      {"a page the service does not accept",
       [](Ceremony& c) { c.origin = "https://vault.example.net.evil.example"; },
       "does not accept passkeys from"},
      {"a key made for another site", [](Ceremony& c) { c.rp_id = "evil.example"; },
       "made for another site"},
      {"no user presence", [](Ceremony& c) { c.flags = 0x40; }, "did not confirm"},
      {"a challenge the service never issued",
       [](Ceremony& c) { c.challenge = passkeys::base64url_encode(std::string(32, 'x')); },
       "expired or was already used"},
      {"an attestation the service does not check", [](Ceremony& c) { c.fmt = "packed"; },
       "does not check"},
      {"a point off the curve", [&](Ceremony& c) { c.cose_key = not_on_curve; },
       "public key is not one"},
      {"an algorithm not offered", [&](Ceremony& c) { c.cose_key = ed25519; },
       "public key is not one"},
      {"an id other than the authenticator's",
       [](Ceremony& c) { c.raw_id = std::string(16, 'z'); }, "does not match"},
  };
  // A fresh Ceremony per case keeps changes from piling up. Fresh options give each attempt a live
  // challenge, since a failed attempt uses its options up.
  for (const auto& test : cases) {
    Ceremony ceremony;
    test.tamper(ceremony);
    auto reply = server->post("/api/passkeys/register",
                              credential(key, options_for(*server, token), ceremony), token);
    EXPECT_EQ(reply.status, 422u) << test.what << ": " << reply.body;
    EXPECT_NE(reply.message().find(test.message_part), std::string::npos)
        << test.what << ": " << reply.message();
  }

  // Options of another session of the same account, and options that have expired.
  auto foreign = credential(key, options_for(*server, other_session));
  EXPECT_EQ(server->post("/api/passkeys/register", foreign, token).status, 422u);
  auto stale = credential(key, options_for(*server, token));
  // Six minutes is past the 300000 ms (five-minute) timeout the options announce.
  server->clock().advance(std::chrono::minutes(6));
  EXPECT_EQ(server->post("/api/passkeys/register", stale, token).status, 422u);

  // The id twice in different encodings must name one credential.
  auto mismatched = credential(key, options_for(*server, token));
  // Only rawId changes, so it no longer decodes to the same bytes as id.
  mismatched["credential"]["rawId"] = crypto::base64_encode(std::string(16, 'q'));
  EXPECT_EQ(server->post("/api/passkeys/register", mismatched, token).status, 422u);

  // None of the refused attempts stored a passkey.
  EXPECT_EQ(server->get("/api/passkeys", token).json["data"], nlohmann::json::array());
}

TEST(Passkeys, AChallengeServesOneAttemptAndACredentialIdOneAccount) {
  auto server = passkey_server();
  auto token = server->sign_up("once@example.com");
  auto key = Authenticator::p256();

  // A failed attempt uses up its options too.
  auto options = options_for(*server, token);
  Ceremony wrong_origin;
  wrong_origin.origin = "https://evil.example";
  EXPECT_EQ(server->post("/api/passkeys/register", credential(key, options, wrong_origin), token)
                .status,
            422u);
  // The options that served the refused attempt cannot serve a correct one.
  EXPECT_EQ(server->post("/api/passkeys/register", credential(key, options), token).status, 422u);

  // New options retire the previous ones.
  auto first = options_for(*server, token);
  auto second = options_for(*server, token);
  // Asking for second retired first, so first is refused even though it was never used.
  EXPECT_EQ(server->post("/api/passkeys/register", credential(key, first), token).status, 422u);

  auto body = credential(key, second);
  ASSERT_EQ(server->post("/api/passkeys/register", body, token).status, 201u);
  // Posting the accepted body again finds its challenge already spent.
  auto replay = server->post("/api/passkeys/register", body, token);
  EXPECT_EQ(replay.status, 422u);
  EXPECT_EQ(replay.message(), "This passkey request has expired or was already used. Add the "
                              "passkey again.");

  // With fresh options the same credential id is refused with 409, whether the account is the same
  // one or another.
  auto duplicate =
      server->post("/api/passkeys/register", credential(key, options_for(*server, token)), token);
  EXPECT_EQ(duplicate.status, 409u);
  EXPECT_EQ(duplicate.message(), "This passkey is already registered.");
  auto stranger = server->sign_up("stranger@example.com");
  EXPECT_EQ(server
                ->post("/api/passkeys/register", credential(key, options_for(*server, stranger)),
                       stranger)
                .status,
            409u);
  // Only the first registration left a passkey behind.
  EXPECT_EQ(server->get("/api/passkeys", token).json["data"].size(), 1u);
}

TEST(Passkeys, RemovalIsTheOwnersOnly) {
  auto server = passkey_server();
  auto owner = server->sign_up("owner@example.com");
  auto intruder = server->sign_up("intruder@example.com");
  ASSERT_EQ(server
                ->post("/api/passkeys/register",
                       credential(Authenticator::p256(), options_for(*server, owner)), owner)
                .status,
            201u);
  std::string id = server->get("/api/passkeys", owner).json["data"][0]["id"];

  // Another account's delete gets 404, as if the passkey did not exist, and leaves the passkey in
  // place.
  auto refused = server->del("/api/passkeys/" + id, intruder);
  EXPECT_EQ(refused.status, 404u);
  EXPECT_EQ(server->get("/api/passkeys", owner).json["data"].size(), 1u);
  EXPECT_EQ(server->get("/api/passkeys", intruder).json["data"], nlohmann::json::array());

  EXPECT_EQ(server->del("/api/passkeys/" + id, owner).status, 204u);
  // Once removed, deleting the same id again gets 404.
  EXPECT_EQ(server->del("/api/passkeys/" + id, owner).status, 404u);
  EXPECT_EQ(server->get("/api/passkeys", owner).json["data"], nlohmann::json::array());
  // A request without a token is refused with 401.
  EXPECT_EQ(server->get("/api/passkeys", "").status, 401u);
}

// A few bytes can announce an array or map of millions of elements; the parser must refuse them
// without setting aside room for every one. The last object is the one fuzzing found (23 bytes
// announcing 1.7 billion elements, gigabytes of memory before the fix).
TEST(Passkeys, CborThatAnnouncesMoreElementsThanItHoldsIsRefusedWithoutBuildingIt) {
  // ru_maxrss is the process's peak resident size (in kilobytes on Linux) and never falls, so
  // growth beyond the earlier peak measures what a parse allocated.
  auto peak_kb = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
  };
  auto key = Authenticator::p256();
  // Wraps a COSE key in an otherwise valid attestation object, so an oversized announcement
  // reaches the key parser rather than the outer map.
  auto object_with_key = [&](const std::string& cose_key) {
    std::string auth_data = crypto::sha256(kRpId) + std::string(1, '\x41') +
                            std::string(20, '\0') + be16(key.credential_id.size()) +
                            key.credential_id + cose_key;
    return cbor_map({{cbor_text("fmt"), cbor_text("none")},
                     {cbor_text("attStmt"), cbor_map({})},
                     {cbor_text("authData"), cbor_bytes(auth_data)}});
  };
  const std::string many = cbor_head(4, 1u << 25);  // an array of 33 million elements
  // These are a huge array followed by one element, a map announcing 16 million pairs with one key
  // present, an array of two huge arrays, a COSE map announcing 16 million pairs, a COSE key given
  // as a huge array, and a 23-byte object.
  const std::string objects[] = {
      many + cbor_int(1),
      cbor_head(5, 1u << 24) + cbor_text("fmt"),
      cbor_head(4, 2) + many + many,
      object_with_key(cbor_head(5, 1u << 24) + cbor_int(1) + cbor_int(2)),
      object_with_key(many),
      std::string("\x9a" "cfotfpackedgatttSmtaA\0", 23),
  };
  // Read once before the loop. Because the peak only grows, any object that allocated heavily
  // raises every later reading.
  const long before = peak_kb();
  for (const auto& object : objects) {
    try {
      // Calls the parser directly with the relying party id and credential id. Every object must
      // raise a 422 with the generic message instead of being accepted.
      passkeys::check_attestation(object, kRpId, key.credential_id);
      ADD_FAILURE() << "accepted: " << crypto::to_hex(object.substr(0, 16));
    } catch (const http::ApiError& e) {
      EXPECT_EQ(e.status(), 422u);
      EXPECT_STREQ(e.what(), "This passkey registration could not be read. Try again.");
    }
    // A quarter of a gigabyte per announcement before the fix; nothing worth counting after.
    ASSERT_LT(peak_kb() - before, 64 * 1024) << crypto::to_hex(object.substr(0, 16));
  }
}

// Without passkey settings, the relying party id is the public URL's host without scheme or port,
// and the only accepted origin is the URL itself, port included.
TEST(Passkeys, RelyingPartyDefaultsToThePublicUrl) {
  ServiceConfig config;
  config.public_url = "https://vault.example.org:8443";
  EXPECT_EQ(passkeys::relying_party_id(config), "vault.example.org");
  EXPECT_EQ(passkeys::allowed_origins(config),
            std::vector<std::string>{"https://vault.example.org:8443"});
}

}  // namespace
}  // namespace orvelle::testing
