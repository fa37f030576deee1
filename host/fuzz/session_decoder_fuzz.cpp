// libFuzzer target: the stored-session decoder must refuse bad text with a DecodeError, never
// crash, and whatever it accepts must survive an encode and decode unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "session/session_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  orvelle::Session session;
  try {
    session = orvelle::decode_session_text(text);
  } catch (const orvelle::strict_json::DecodeError&) {
    return 0;
  }
  const std::string encoded = orvelle::encode_session(session);
  if (orvelle::decode_session_text(encoded) != session) std::abort();
  if (orvelle::utf16_length(encoded) > encoded.size()) std::abort();
  return 0;
}
