/*
 * Checks only the shape of item-key wraps: each base64 field must have exactly the length and
 * decoded size of its sealed content.
 */
#include "service/collections/wraps.h"

#include <string>

#include "crypto/crypto.h"

namespace orvelle::collections {

namespace {

constexpr std::size_t kItemKeyTextBytes = 44;
constexpr std::size_t kGcmTagBytes = 16;
constexpr std::size_t kIvBytes = 12;

bool decodes_to(std::string_view b64, std::size_t size) {
  // Checked before decoding, so an absurd value costs nothing.
  if (b64.size() != (size + 2) / 3 * 4) return false;
  std::string bytes;
  return crypto::base64_decode(b64, bytes) && bytes.size() == size;
}

}  // namespace

bool is_item_wrap(std::string_view wrapped_b64, std::string_view iv_b64) {
  // With 44 + 16 = 60 bytes the wrap must be 80 base64 characters, and the 12-byte IV must be 16.
  return decodes_to(wrapped_b64, kItemKeyTextBytes + kGcmTagBytes) && decodes_to(iv_b64, kIvBytes);
}

}  // namespace orvelle::collections
