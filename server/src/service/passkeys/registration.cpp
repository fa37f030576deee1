/*
 * Verifies what a browser hands over when a passkey is registered, and provides the base64url
 * helpers the handlers use. read_client_data parses the client data JSON, and check_client_data
 * then judges its type and origin. check_attestation walks the attestation object: the CBOR map,
 * then the authenticator data bytes field by field, then the COSE key. Every CBOR item goes
 * through load_cbor, which first runs a size-counting pass so libcbor never allocates for elements
 * the input cannot hold. Each failure leaves through refuse as a 422 ApiError.
 */
#include "service/passkeys/registration.h"

#include <cbor.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "crypto/crypto.h"
#include "http/response.h"

namespace orvelle::passkeys {

namespace {

// A "none" attestation object with an RSA-4096 key is well under 1 KB; the cap also bounds the
// nesting a hostile object could make the parser walk.
constexpr std::size_t kMaxAttestationObject = 8192;
// The client data JSON is limited to 4096 bytes before it is parsed.
constexpr std::size_t kMaxClientData = 4096;
// The standard's upper bound for a credential id.
constexpr std::size_t kMaxCredentialId = 1023;

// Authenticator data flags.
constexpr std::uint8_t kUserPresent = 0x01;
// Each flag is one bit of the single flags byte at offset 32 of the authenticator data, tested
// with a bitwise and.
constexpr std::uint8_t kUserVerified = 0x04;
constexpr std::uint8_t kAttestedData = 0x40;
constexpr std::uint8_t kExtensions = 0x80;

// One message serves every structural failure, so a malformed submission gets the same answer
// wherever it breaks.
const char* const kUnreadable = "This passkey registration could not be read. Try again.";

// Marked noreturn, so callers such as check_cose_key can end on a refusal without returning a
// value.
[[noreturn]] void refuse(const std::string& message) { throw http::ApiError(422, message); }

// Releases the item's reference through cbor_decref. Holding every parsed item in a Cbor frees it
// on each return and on each refuse.
struct CborFree {
  void operator()(cbor_item_t* item) const { cbor_decref(&item); }
};
using Cbor = std::unique_ptr<cbor_item_t, CborFree>;

// libcbor sets aside a slot for every element an array or map header announces before it reads
// any of them, so a few bytes announcing a billion elements cost gigabytes. Every element is an
// item of at least one byte and belongs to one collection only, so in well-formed CBOR the
// elements announced by all headers together never outnumber the bytes; anything else is
// refused before libcbor builds it.
bool announced_sizes_fit(std::string_view bytes) {
  // announced never exceeds limit, so limit - announced cannot wrap. The test is written that way
  // rather than as announced + n > limit so that a huge n cannot overflow. Example: limit 10,
  // announced 8, add(5): 5 > 2, so over is set.
  struct Count {
    std::size_t announced = 0;
    bool over = false;
    std::size_t limit = 0;
    void add(std::size_t n) {
      if (n > limit - announced) over = true;
      else announced += n;
    }
  } count{0, false, bytes.size()};
  // Only collection headers are counted. Strings and numbers use the empty callbacks and are just
  // stepped over.
  cbor_callbacks callbacks = cbor_empty_callbacks;
  callbacks.array_start = [](void* context, std::size_t size) {
    static_cast<Count*>(context)->add(size);
  };
  // Each pair of a map is two items, a key and a value, so a map announcing 3 pairs adds 6.
  callbacks.map_start = [](void* context, std::size_t size) {
    auto* c = static_cast<Count*>(context);
    c->add(size);
    c->add(size);
  };
  // cbor_stream_decode reads one header at a time and reports the bytes it took. The loop stops on
  // the first overflow, at the end of the input, or at any status other than finished. That
  // includes input cut short in the middle of an item. The read == 0 test keeps a decoder that
  // makes no progress from looping forever.
  for (std::size_t offset = 0; offset < bytes.size() && !count.over;) {
    auto result = cbor_stream_decode(reinterpret_cast<cbor_data>(bytes.data() + offset),
                                     bytes.size() - offset, &callbacks, &count);
    if (result.status != CBOR_DECODER_FINISHED || result.read == 0) return false;
    offset += result.read;
  }
  return !count.over;
}

// One CBOR item from the front of `bytes`; `used` receives how many bytes it took.
Cbor load_cbor(std::string_view bytes, std::size_t& used) {
  // The counting pass runs first, before cbor_load gets a chance to reserve memory for announced
  // elements.
  if (!announced_sizes_fit(bytes)) refuse(kUnreadable);
  cbor_load_result result{};
  // cbor_load decodes only the first item. Bytes after it are left for the caller, which learns
  // the length through `used`.
  Cbor item(cbor_load(reinterpret_cast<cbor_data>(bytes.data()), bytes.size(), &result));
  if (!item || result.error.code != CBOR_ERR_NONE) refuse(kUnreadable);
  used = result.read;
  return item;
}

// Only definite-length text strings yield a value. Chunked strings and non-strings read as absent.
std::optional<std::string> text_of(const cbor_item_t* item) {
  if (!cbor_isa_string(item) || !cbor_string_is_definite(item)) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(cbor_string_handle(item)),
                     cbor_string_length(item));
}

std::optional<std::string> bytes_of(const cbor_item_t* item) {
  if (!cbor_isa_bytestring(item) || !cbor_bytestring_is_definite(item)) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(cbor_bytestring_handle(item)),
                     cbor_bytestring_length(item));
}

// The integer value of a CBOR integer item; false for anything else or out of range.
bool int_of(const cbor_item_t* item, std::int64_t& out) {
  // A CBOR negative integer stores v for the value -1 - v. So v = 6 gives -7 (kEs256), and v = 256
  // gives -257 (kRs256).
  if (!cbor_isa_uint(item) && !cbor_isa_negint(item)) return false;
  auto v = cbor_get_int(item);
  // Values above INT64_MAX are refused, so the cast cannot overflow. The lowest negative reachable
  // is -1 - INT64_MAX, which is INT64_MIN.
  if (v > static_cast<std::uint64_t>(INT64_MAX)) return false;
  out = cbor_isa_uint(item) ? static_cast<std::int64_t>(v) : -1 - static_cast<std::int64_t>(v);
  return true;
}

// The value under a text key of a definite map, or null.
const cbor_item_t* member(const cbor_item_t* map, std::string_view key) {
  // Expects a definite map, which callers make sure of through is_map. Keys that are not text
  // compare unequal to `key` and are skipped. With duplicate keys the first one wins.
  const cbor_pair* pairs = cbor_map_handle(map);
  for (std::size_t i = 0; i < cbor_map_size(map); ++i) {
    if (text_of(pairs[i].key) == key) return pairs[i].value;
  }
  return nullptr;
}

// The value under an integer key (COSE labels), or null.
const cbor_item_t* label(const cbor_item_t* map, std::int64_t key) {
  // Same scan as member, but over integer keys. Text or other keys fail int_of and are passed
  // over.
  const cbor_pair* pairs = cbor_map_handle(map);
  for (std::size_t i = 0; i < cbor_map_size(map); ++i) {
    std::int64_t k = 0;
    if (int_of(pairs[i].key, k) && k == key) return pairs[i].value;
  }
  return nullptr;
}

// Null-safe, so a missing member can be handed straight in.
bool is_map(const cbor_item_t* item) {
  return item && cbor_isa_map(item) && cbor_map_is_definite(item);
}

// Builds the 65-byte uncompressed encoding (0x04, then 32 bytes of x, then 32 bytes of y). OpenSSL
// parses it and confirms the point lies on P-256.
bool valid_p256_point(const std::string& x, const std::string& y) {
  std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group(
      EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1), EC_GROUP_free);
  if (!group) return false;
  std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> point(EC_POINT_new(group.get()),
                                                            EC_POINT_free);
  std::string encoded = "\x04" + x + y;
  return point &&
         EC_POINT_oct2point(group.get(), point.get(),
                            reinterpret_cast<const unsigned char*>(encoded.data()), encoded.size(),
                            nullptr) == 1 &&
         EC_POINT_is_on_curve(group.get(), point.get(), nullptr) == 1;
}

// Leading zero bytes are skipped. Example: the exponent bytes 00 01 00 01 give first = 1, then (4
// - 1 - 1) * 8 = 16 bits, plus 1 for the top byte 0x01, so 17. Empty or all-zero input gives 0.
std::size_t significant_bits(const std::string& big_endian) {
  auto first = big_endian.find_first_not_of('\0');
  if (first == std::string::npos) return 0;
  std::size_t bits = (big_endian.size() - first - 1) * 8;
  for (auto top = static_cast<unsigned char>(big_endian[first]); top; top >>= 1) ++bits;
  return bits;
}

// The integer under a COSE label, or `kMissing`.
constexpr std::int64_t kMissing = INT64_MIN;
std::int64_t int_label(const cbor_item_t* map, std::int64_t key) {
  const cbor_item_t* value = label(map, key);
  std::int64_t out = kMissing;
  if (!value || !int_of(value, out)) return kMissing;
  return out;
}

// Answers the algorithm of a COSE_Key the service accepts, or refuses it.
int check_cose_key(const cbor_item_t* key) {
  const char* const unsupported =
      "This passkey's public key is not one the service accepts (P-256 or RSA of 2048 bits or "
      "more).";
  if (!is_map(key)) refuse(unsupported);
  std::int64_t kty = int_label(key, 1);
  std::int64_t alg = int_label(key, 3);
  if (kty == 2 && alg == kEs256) {
    std::int64_t crv = int_label(key, -1);
    auto x = label(key, -2) ? bytes_of(label(key, -2)) : std::nullopt;
    auto y = label(key, -3) ? bytes_of(label(key, -3)) : std::nullopt;
    if (crv != 1 || !x || !y || x->size() != 32 || y->size() != 32 || !valid_p256_point(*x, *y)) {
      refuse(unsupported);
    }
    return kEs256;
  }
  if (kty == 3 && alg == kRs256) {
    auto n = label(key, -1) ? bytes_of(label(key, -1)) : std::nullopt;
    auto e = label(key, -2) ? bytes_of(label(key, -2)) : std::nullopt;
    if (!n || !e) refuse(unsupported);
    auto n_bits = significant_bits(*n);
    auto e_bits = significant_bits(*e);
    bool odd_exponent = !e->empty() && (static_cast<unsigned char>(e->back()) & 1);
    // The modulus must have 2048 to 16384 bits. The exponent must be odd and between 2 and 64
    // bits. Example: 65537 has 17 bits and ends in 0x01, so it passes, while an exponent of 1 has
    // only 1 bit and is refused.
    if (n_bits < 2048 || n_bits > 16384 || e_bits < 2 || e_bits > 64 || !odd_exponent) {
      refuse(unsupported);
    }
    return kRs256;
  }
  refuse(unsupported);
}

// Needs at least 4 bytes. The only caller passes substr(33, 4) after checking that the data is at
// least 55 bytes long.
std::uint32_t big_endian32(std::string_view b) {
  return (std::uint32_t{static_cast<unsigned char>(b[0])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(b[1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(b[2])} << 8) |
         std::uint32_t{static_cast<unsigned char>(b[3])};
}

}  // namespace

// Padding is stripped and then re-added, so both padded and unpadded input decode. A '+' or '/' in
// the input is refused, so the standard alphabet is not accepted under the url name. A length of 1
// mod 4 can never be valid base64. Example: 43 characters, 43 % 4 = 3, one '=' is appended to make
// 44.
bool base64url_decode(std::string_view text, std::string& out) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string standard(text);
  for (char& c : standard) {
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
    else if (c == '+' || c == '/') return false;
  }
  if (standard.size() % 4 == 1) return false;
  standard.append((4 - standard.size() % 4) % 4, '=');
  return crypto::base64_decode(standard, out);
}

// Example: 32 bytes encode to 44 standard characters with one '='. That is dropped, leaving 43
// url-safe characters.
std::string base64url_encode(std::string_view bytes) {
  std::string text = crypto::base64_encode(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  std::replace(text.begin(), text.end(), '+', '-');
  std::replace(text.begin(), text.end(), '/', '_');
  return text;
}

// Parsing with exceptions turned off yields a discarded value on bad JSON, which the is_object
// test refuses. Only unreadable input is refused here, so the caller can retire the challenge
// before check_client_data judges type and origin.
ClientData read_client_data(std::string_view client_data_json) {
  if (client_data_json.size() > kMaxClientData) refuse(kUnreadable);
  auto data = nlohmann::json::parse(client_data_json, nullptr, false);
  auto text = [&](const char* key) -> std::string {
    if (!data.contains(key) || !data[key].is_string()) refuse(kUnreadable);
    return data[key].get<std::string>();
  };
  if (!data.is_object()) refuse(kUnreadable);
  ClientData out;
  out.type = text("type");
  out.origin = text("origin");
  // The challenge comes back as raw bytes, which the handler hashes to find the stored digest.
  if (!base64url_decode(text("challenge"), out.challenge)) refuse(kUnreadable);
  // Only a literal JSON true counts. A missing member, a string "true" or any other value leaves
  // cross_origin false.
  out.cross_origin = data.contains("crossOrigin") && data["crossOrigin"] == true;
  return out;
}

void check_client_data(const ClientData& client_data,
                       const std::vector<std::string>& allowed_origins) {
  if (client_data.type != "webauthn.create") {
    refuse("This is not a passkey registration: the authenticator answered a different request.");
  }
  // The origin must equal an allowed entry character for character, with no normalisation. It is
  // echoed at most 200 characters long.
  if (client_data.cross_origin ||
      std::find(allowed_origins.begin(), allowed_origins.end(), client_data.origin) ==
          allowed_origins.end()) {
    refuse("This passkey was made on a page (" + client_data.origin.substr(0, 200) +
           ") that this vault service does not accept passkeys from.");
  }
}

NewCredential check_attestation(std::string_view attestation_object, std::string_view rp_id,
                                std::string_view raw_id) {
  // The size cap is enforced before any CBOR work, so the counting pass and cbor_load see at most
  // 8192 bytes.
  if (attestation_object.size() > kMaxAttestationObject) refuse(kUnreadable);
  std::size_t used = 0;
  Cbor object = load_cbor(attestation_object, used);
  // The object must be a single definite map filling all the bytes. Trailing data is refused.
  if (used != attestation_object.size() || !is_map(object.get())) refuse(kUnreadable);
  auto fmt = member(object.get(), "fmt") ? text_of(member(object.get(), "fmt")) : std::nullopt;
  const cbor_item_t* statement = member(object.get(), "attStmt");
  auto auth_data =
      member(object.get(), "authData") ? bytes_of(member(object.get(), "authData")) : std::nullopt;
  if (!fmt || !is_map(statement) || !auth_data) refuse(kUnreadable);
  // The service asks for no attestation, and browsers then hand over "none"; a statement it
  // would not verify is refused rather than stored as if it had been.
  if (*fmt != "none" || cbor_map_size(statement) != 0) {
    refuse("This authenticator sent an attestation the service does not check (\"" +
           fmt->substr(0, 40) + "\"). Try another authenticator.");
  }

  // rpIdHash (32) · flags (1) · signCount (4) · aaguid (16) · idLength (2) · id · COSE key · ext
  std::string_view data(*auth_data);
  // 55 bytes is the fixed part before the credential id: 32 + 1 + 4 + 16 + 2.
  if (data.size() < 37 + 18) refuse(kUnreadable);
  // Compared in constant time against SHA-256 of the relying party id the handler computed.
  if (!crypto::equal_constant_time(data.substr(0, 32), crypto::sha256(rp_id))) {
    refuse("This passkey was made for another site, not for " + std::string(rp_id) + ".");
  }
  auto flags = static_cast<std::uint8_t>(data[32]);
  if (!(flags & kUserPresent)) {
    refuse("The authenticator did not confirm that you were present. Try again.");
  }
  // A registration must carry attested credential data. Without that flag there is no id or key to
  // read.
  if (!(flags & kAttestedData)) refuse(kUnreadable);

  NewCredential credential;
  credential.sign_count = big_endian32(data.substr(33, 4));
  credential.user_verified = flags & kUserVerified;
  credential.aaguid = std::string(data.substr(37, 16));
  // A two-byte big-endian length at offsets 53 and 54. Example: bytes 00 40 give 64.
  std::size_t id_length = (std::size_t{static_cast<unsigned char>(data[53])} << 8) |
                          static_cast<unsigned char>(data[54]);
  // The id must be 1 to 1023 bytes long and must fit inside the data after offset 55.
  if (id_length == 0 || id_length > kMaxCredentialId || data.size() < 55 + id_length) {
    refuse(kUnreadable);
  }
  credential.credential_id = std::string(data.substr(55, id_length));
  // Ties the credential to the rawId the browser reported, which read_credential already matched
  // with its id.
  if (credential.credential_id != raw_id) {
    refuse("The passkey's id does not match the one its authenticator recorded.");
  }

  // The COSE key starts right after the id. load_cbor reports its length, so exactly those bytes
  // are stored and the key is never re-encoded.
  std::string_view rest = data.substr(55 + id_length);
  if (rest.empty()) refuse(kUnreadable);
  Cbor key = load_cbor(rest, used);
  credential.algorithm = check_cose_key(key.get());
  credential.cose_key = std::string(rest.substr(0, used));
  rest.remove_prefix(used);
  // When the extensions flag is set, a CBOR map must follow. It is checked to be a map and then
  // skipped without being read.
  if (flags & kExtensions) {
    if (rest.empty()) refuse(kUnreadable);
    Cbor extensions = load_cbor(rest, used);
    if (!is_map(extensions.get())) refuse(kUnreadable);
    rest.remove_prefix(used);
  }
  // Nothing may follow the key and any extensions.
  if (!rest.empty()) refuse(kUnreadable);
  return credential;
}

}  // namespace orvelle::passkeys
