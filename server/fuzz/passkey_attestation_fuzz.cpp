// libFuzzer target: a passkey registration as the browser hands it over. The first byte picks
// what the rest is:
//   0: a whole CBOR attestation object (the outer map, its members and their limits);
//   1: authenticator data after the RP ID hash (flags, counter, AAGUID, credential id, COSE key,
//      extensions), put into a "none" attestation object for the expected RP ID, with the raw id
//      the credential id it names, so the fuzzer reaches the key checks a hash would hide;
//   2: clientDataJSON.
// Each must be refused with a 422 or accepted with a credential that holds what was checked.
#include <cbor.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crypto/crypto.h"
#include "http/response.h"
#include "service/passkeys/registration.h"

namespace {

using namespace orvelle;

constexpr std::string_view kRpId = "vault.example";

void require(bool condition) {
  if (!condition) std::abort();
}

std::string none_attestation(const std::string& auth_data) {
  cbor_item_t* map = cbor_new_definite_map(3);
  auto add = [&](const char* key, cbor_item_t* value) {
    require(cbor_map_add(map, {cbor_move(cbor_build_string(key)), cbor_move(value)}));
  };
  add("fmt", cbor_build_string("none"));
  add("attStmt", cbor_new_definite_map(0));
  add("authData", cbor_build_bytestring(reinterpret_cast<cbor_data>(auth_data.data()),
                                        auth_data.size()));
  unsigned char* buffer = nullptr;
  size_t capacity = 0;
  const size_t length = cbor_serialize_alloc(map, &buffer, &capacity);
  std::string out(reinterpret_cast<const char*>(buffer), length);
  free(buffer);
  cbor_decref(&map);
  return out;
}

void check(std::string_view object, std::string_view raw_id) {
  const auto credential = passkeys::check_attestation(object, kRpId, raw_id);
  require(credential.credential_id == raw_id && !raw_id.empty());
  require(credential.algorithm == passkeys::kEs256 || credential.algorithm == passkeys::kRs256);
  require(credential.aaguid.size() == 16 && !credential.cose_key.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (crypto::initialize(), true);
  (void)ready;
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    switch (data[0] % 3) {
      case 0:
        check(rest, "id");
        break;
      case 1: {
        std::string raw_id;
        if (rest.size() >= 23) {
          const std::size_t length = (std::size_t{static_cast<unsigned char>(rest[21])} << 8) |
                                     static_cast<unsigned char>(rest[22]);
          raw_id = rest.substr(23, length);
        }
        check(none_attestation(crypto::sha256(kRpId) + rest), raw_id);
        break;
      }
      default: {
        const auto client_data = passkeys::read_client_data(rest);
        passkeys::check_client_data(client_data, {"https://vault.example"});
        require(client_data.type == "webauthn.create" && !client_data.cross_origin);
        require(client_data.origin == "https://vault.example");
        break;
      }
    }
  } catch (const http::ApiError& error) {
    require(error.status() == 422 && error.response().body.size() > 2);
  }
  return 0;
}
