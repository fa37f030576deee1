#include "service/keys/key_pairs.h"

namespace orvelle::keys {

KeyPairWrite store_key_pair(Context& ctx, const std::string& user_id, const std::string& public_key,
                            const std::string& wrapped_private_key,
                            const std::string& wrapped_private_key_iv) {
  // Conditional, so two devices racing to register leave exactly one pair. A pair on file is
  // never replaced here: the sealed private key changes only with the master password, whose
  // change proves the current one; a session token alone must not be able to destroy it.
  if (ctx.db.execute(
          "UPDATE users SET public_key = ?, wrapped_private_key = ?, wrapped_private_key_iv = ? "
          "WHERE id = ? AND public_key IS NULL",
          {public_key, wrapped_private_key, wrapped_private_key_iv, user_id}) == 1) {
    return KeyPairWrite::stored;
  }
  return KeyPairWrite::conflict;
}

std::optional<PublicKeyEntry> find_public_key(Context& ctx, const std::string& email) {
  auto row = ctx.db.query_one(
      "SELECT id, public_key FROM users WHERE email = ? AND public_key IS NOT NULL", {email});
  if (!row) return std::nullopt;
  return PublicKeyEntry{row->text(0), row->text(1)};
}

}  // namespace orvelle::keys
