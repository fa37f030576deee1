// Shape check for item-key wraps (collection-key wraps: organizations::is_rsa_wrap). The service cannot open any of them; it
// refuses what could never open, so a broken client cannot strand a member or an item.
#pragma once

#include <string_view>

namespace orvelle::collections {

// An item key (its 44-character base64 text) sealed with AES-GCM under the collection key:
// 60 bytes of ciphertext with the tag, and a 12-byte IV.
bool is_item_wrap(std::string_view wrapped_b64, std::string_view iv_b64);

}  // namespace orvelle::collections
