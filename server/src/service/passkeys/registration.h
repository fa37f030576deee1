// Checks a passkey registration as the browser's Web Authentication service hands it over: the
// client data (type, challenge, origin) and the attestation object (RP ID hash, flags, the new
// credential and its COSE public key). Pure functions over bytes; the challenge bookkeeping and
// storage are the handlers'. Every refusal is an http::ApiError with a sentence for the user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvelle::passkeys {

// COSE algorithm identifiers the service offers in `pubKeyCredParams`.
inline constexpr int kEs256 = -7;
inline constexpr int kRs256 = -257;

// Base64url with or without padding; false on any character outside the alphabet.
bool base64url_decode(std::string_view text, std::string& out);
std::string base64url_encode(std::string_view bytes);

// What `clientDataJSON` says. Reading it refuses only what cannot be read at all, so that the
// caller can retire the challenge before judging the rest.
struct ClientData {
  std::string type;
  std::string challenge;  // raw bytes
  std::string origin;
  bool cross_origin = false;
};
ClientData read_client_data(std::string_view client_data_json);
// Type "webauthn.create" and an origin from `allowed_origins`, not in a cross-origin frame.
void check_client_data(const ClientData& client_data,
                       const std::vector<std::string>& allowed_origins);

struct NewCredential {
  std::string credential_id;  // raw bytes
  std::string cose_key;       // the COSE_Key exactly as the authenticator encoded it
  int algorithm = 0;          // kEs256 or kRs256
  std::uint32_t sign_count = 0;
  std::string aaguid;  // 16 raw bytes
  bool user_verified = false;
};

// Checks the CBOR attestation object: format "none" with an empty statement, authenticator
// data whose RP ID hash is SHA-256 of `rp_id`, the user-present flag, attested credential data
// whose id equals `raw_id`, and a COSE key that is a valid P-256 (ES256) or RSA (RS256) key.
NewCredential check_attestation(std::string_view attestation_object, std::string_view rp_id,
                                std::string_view raw_id);

}  // namespace orvelle::passkeys
