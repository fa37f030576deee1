#include "session/session_record.h"

#include <limits>

namespace orvelle {
namespace {

using json = nlohmann::json;
using strict_json::DecodeError;

constexpr const char* kIterationsField = "kdfIterations";

std::uint32_t decode_iterations(const json& record) {
  const json& value = strict_json::require_field(record, kIterationsField);
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  // The parser reads any number with a fraction or an exponent, and any integer beyond 64 bits,
  // as a float: all of those are refused, whatever their value.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= kMax)
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
      value.get<std::int64_t>() <= static_cast<std::int64_t>(kMax))
    return static_cast<std::uint32_t>(value.get<std::int64_t>());
  const std::string found = value.is_number() ? value.dump() : strict_json::describe_type(value);
  throw DecodeError(std::string("field `") + kIterationsField +
                    "` must be an integer from 0 to 4294967295, found " + found);
}

}  // namespace

Session decode_session(const json& value) {
  strict_json::require_object(value);
  Session session;
  session.token = strict_json::require_string(value, "token");
  session.email = strict_json::require_string(value, "email");
  session.salt = strict_json::require_string(value, "salt");
  session.kdf_iterations = decode_iterations(value);
  return session;
}

Session decode_session_text(std::string_view text) {
  return decode_session(strict_json::parse(text));
}

std::string encode_session(const Session& session) {
  // dump() escapes quote, backslash and control characters and, with ensure_ascii off, writes
  // every other character as it is. Strings decoded from JSON are valid UTF-8; anything else is
  // refused rather than written in a form the next load could not read.
  auto text = [](const std::string& value) {
    return json(value).dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::strict);
  };
  std::string out;
  out.reserve(64 + session.token.size() + session.email.size() + session.salt.size());
  out += "{\"token\":";
  out += text(session.token);
  out += ",\"email\":";
  out += text(session.email);
  out += ",\"salt\":";
  out += text(session.salt);
  out += ",\"kdfIterations\":";
  out += std::to_string(session.kdf_iterations);
  out += '}';
  return out;
}

json session_to_json(const Session& session) {
  return json{{"token", session.token},
              {"email", session.email},
              {"salt", session.salt},
              {"kdfIterations", session.kdf_iterations}};
}

std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char byte : utf8) {
    if ((byte & 0xC0) != 0x80) ++units;  // each lead byte starts one character
    if (byte >= 0xF0) ++units;           // four-byte sequences need a surrogate pair
  }
  return units;
}

void wipe(std::string& text) noexcept {
  volatile char* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

}  // namespace orvelle
