// GET /passkeys, POST /passkeys/register/options, POST /passkeys/register, DELETE /passkeys/{id}.
#include <chrono>

#include "crypto/crypto.h"
#include "http/json_body.h"
#include "service/passkeys/registration.h"
#include "service/passkeys/routes.h"
#include "service/sessions/session_records.h"

namespace orvelle::passkeys {

namespace {

// How long registration options stay usable; the browser's prompt is given the same time.
constexpr std::chrono::minutes kChallengeLifetime{5};
constexpr std::size_t kChallengeBytes = 32;
// The standard allows user handles up to 64 bytes; 32 random bytes say nothing about the user.
constexpr std::size_t kUserHandleBytes = 32;
// base64 of the largest attestation object and client data the checks accept, with room.
constexpr std::size_t kMaxEncodedField = 16384;

const char* const kExpired =
    "This passkey request has expired or was already used. Add the passkey again.";

// The account's random user handle, made on first use. Two first uses at once keep one.
std::string user_handle(Context& ctx, const std::string& user_id) {
  const char* const select = "SELECT handle FROM passkey_user_handles WHERE user_id = ?";
  if (auto row = ctx.db.query_one(select, {user_id})) return row->text(0);
  ctx.db.execute(
      "INSERT INTO passkey_user_handles (user_id, handle) VALUES (?, ?) "
      "ON CONFLICT (user_id) DO NOTHING",
      {user_id, base64url_encode(crypto::random_bytes(kUserHandleBytes))});
  auto row = ctx.db.query_one(select, {user_id});
  if (!row) throw storage::StorageError("passkey user handle lost");
  return row->text(0);
}

nlohmann::json passkey_json(const storage::Row& row) {
  return {{"id", row.text(0)}, {"name", row.text(1)}, {"created_at", row.text(2)}};
}

std::string host_of(const std::string& url) {
  auto start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  auto end = url.find_first_of(":/?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string origin_of(const std::string& url) {
  auto start = url.find("://");
  if (start == std::string::npos) return url;
  auto end = url.find_first_of("/?#", start + 3);
  return url.substr(0, end);
}

// The decoded bytes of a base64 (or, for `url_form`, base64url) member of `object`.
std::optional<std::string> decoded(const nlohmann::json& object, const char* key, bool url_form) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return std::nullopt;
  const auto& text = object[key].get_ref<const std::string&>();
  std::string bytes;
  if (text.empty() || text.size() > kMaxEncodedField) return std::nullopt;
  bool ok = url_form ? base64url_decode(text, bytes) : crypto::base64_decode(text, bytes);
  if (!ok) return std::nullopt;
  return bytes;
}

struct Submitted {
  std::string raw_id;
  std::string client_data;
  std::string attestation_object;
};

// The `credential` member of POST /passkeys/register: its id as base64url and again as standard
// base64 (the same bytes), client data as base64url, the attestation object as standard base64.
// Members a browser adds beyond these are ignored.
Submitted read_credential(http::Request& req) {
  http::JsonBody body(req);
  body.accept("credential");
  const char* const message = "The passkey registration is incomplete or not encoded as expected.";
  if (!body.has("credential")) body.reject("credential", "The passkey credential is required.");
  body.finish();
  const auto& c = body.raw()["credential"];
  if (!c.is_object()) body.reject("credential", message);
  body.finish();
  auto id = decoded(c, "id", true);
  auto raw_id = decoded(c, "rawId", false);
  std::optional<std::string> client_data, attestation;
  if (c.contains("response")) {
    client_data = decoded(c["response"], "clientDataJSON", true);
    attestation = decoded(c["response"], "attestationObject", false);
  }
  if (!c.contains("type") || c["type"] != "public-key" || !id || !raw_id || !client_data ||
      !attestation) {
    body.reject("credential", message);
  } else if (*id != *raw_id) {
    body.reject("credential", "The passkey's id and raw id are not the same credential.");
  }
  body.finish();
  return {*raw_id, *client_data, *attestation};
}

// Takes the challenge out of play whatever happens next: a failed attempt needs new options.
void consume_challenge(Context& ctx, const Caller& caller, const std::string& challenge) {
  std::string digest = crypto::to_hex(crypto::sha256(challenge));
  auto row = ctx.db.query_one(
      "SELECT expires_at FROM passkey_challenges WHERE challenge_digest = ? AND session_id = ?",
      {digest, caller.session_id});
  if (!row) throw http::ApiError(422, kExpired);
  if (ctx.db.execute("DELETE FROM passkey_challenges WHERE challenge_digest = ?", {digest}) != 1 ||
      row->text(0) <= ctx.now()) {
    throw http::ApiError(422, kExpired);
  }
}

}  // namespace

std::string relying_party_id(const ServiceConfig& config) {
  return config.passkey_rp_id.empty() ? host_of(config.public_url) : config.passkey_rp_id;
}

std::vector<std::string> allowed_origins(const ServiceConfig& config) {
  if (!config.passkey_origins.empty()) return config.passkey_origins;
  return {origin_of(config.public_url)};
}

void register_routes(http::Router& router, Context& ctx) {
  router.add("GET", "/api/passkeys", authed(ctx, [&ctx](http::Request&, const Caller& caller) {
               nlohmann::json data = nlohmann::json::array();
               for (const auto& row :
                    ctx.db.query("SELECT id, name, created_at FROM passkeys WHERE user_id = ? "
                                 "ORDER BY created_at, id",
                                 {caller.user_id})) {
                 data.push_back(passkey_json(row));
               }
               return http::Response::json(200, {{"data", data}});
             }));

  router.add(
      "POST", "/api/passkeys/register/options",
      authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        http::JsonBody(req).finish();
        auto user = ctx.db.query_one("SELECT email FROM users WHERE id = ?", {caller.user_id});
        if (!user) throw http::ApiError::unauthorized();
        std::string handle = user_handle(ctx, caller.user_id);
        std::string challenge = crypto::random_bytes(kChallengeBytes);
        nlohmann::json exclude = nlohmann::json::array();
        ctx.db.transaction([&] {
          exclude = nlohmann::json::array();
          // One outstanding request per session: new options retire the previous ones, so the
          // table holds at most one row per live session (plus expired ones, swept here).
          ctx.db.execute("DELETE FROM passkey_challenges WHERE session_id = ? OR expires_at <= ?",
                         {caller.session_id, ctx.now()});
          ctx.db.execute(
              "INSERT INTO passkey_challenges (challenge_digest, session_id, expires_at) "
              "VALUES (?, ?, ?)",
              {crypto::to_hex(crypto::sha256(challenge)), caller.session_id,
               format_timestamp(ctx.clock.now() + kChallengeLifetime)});
          for (const auto& row : ctx.db.query(
                   "SELECT credential_id FROM passkeys WHERE user_id = ? ORDER BY created_at, id",
                   {caller.user_id})) {
            exclude.push_back({{"type", "public-key"}, {"id", row.text(0)}});
          }
        });
        const std::string& email = user->text(0);
        return http::Response::json(
            200, {{"rp", {{"id", relying_party_id(ctx.config)}, {"name", "Orvelle"}}},
                  {"user", {{"id", handle}, {"name", email}, {"displayName", email}}},
                  {"challenge", base64url_encode(challenge)},
                  {"pubKeyCredParams",
                   {{{"type", "public-key"}, {"alg", kEs256}},
                    {{"type", "public-key"}, {"alg", kRs256}}}},
                  {"authenticatorSelection",
                   {{"residentKey", "preferred"}, {"userVerification", "preferred"}}},
                  {"attestation", "none"},
                  {"excludeCredentials", exclude},
                  {"timeout", std::chrono::milliseconds(kChallengeLifetime).count()}});
      }));

  router.add(
      "POST", "/api/passkeys/register",
      authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        Submitted submitted = read_credential(req);
        ClientData client_data = read_client_data(submitted.client_data);
        consume_challenge(ctx, caller, client_data.challenge);
        check_client_data(client_data, allowed_origins(ctx.config));
        NewCredential credential = check_attestation(
            submitted.attestation_object, relying_party_id(ctx.config), submitted.raw_id);

        // Named after the device it was added on, so a list of several can be told apart.
        auto session = find_session(ctx, caller.session_id);
        std::string id = crypto::random_uuid();
        try {
          ctx.db.execute(
              "INSERT INTO passkeys (id, user_id, credential_id, public_key, algorithm, "
              "sign_count, aaguid, user_verified, name, created_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {id, caller.user_id, base64url_encode(credential.credential_id),
               crypto::base64_encode(credential.cose_key), std::int64_t{credential.algorithm},
               std::int64_t{credential.sign_count}, crypto::to_hex(credential.aaguid),
               std::int64_t{credential.user_verified ? 1 : 0},
               session ? session->device_name : std::string(), ctx.now()});
        } catch (const storage::ConstraintError&) {
          throw http::ApiError(409, "This passkey is already registered.");
        }
        auto row = ctx.db.query_one("SELECT id, name, created_at FROM passkeys WHERE id = ?", {id});
        return http::Response::json(201, {{"data", passkey_json(*row)}});
      }));

  router.add("DELETE", "/api/passkeys/{id}",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               if (ctx.db.execute("DELETE FROM passkeys WHERE id = ? AND user_id = ?",
                                  {req.param("id"), caller.user_id}) == 0) {
                 throw http::ApiError::not_found("This passkey could not be found.");
               }
               return http::Response::no_content();
             }));
}

}  // namespace orvelle::passkeys
