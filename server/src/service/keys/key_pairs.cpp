#include "service/keys/key_pairs.h"

namespace orvelle::keys {

KeyPairWrite store_key_pair(Context& ctx, const std::string& user_id, const std::string& public_key,
                            const std::string& wrapped_private_key,
                            const std::string& wrapped_private_key_iv) {
  KeyPairWrite result = KeyPairWrite::conflict;
  ctx.db.transaction([&] {
    // Each update is conditional, so the rule holds even when two requests interleave.
    if (ctx.db.execute(
            "UPDATE users SET public_key = ?, wrapped_private_key = ?, wrapped_private_key_iv = ? "
            "WHERE id = ? AND public_key IS NULL",
            {public_key, wrapped_private_key, wrapped_private_key_iv, user_id}) == 1) {
      result = KeyPairWrite::stored;
      return;
    }
    if (ctx.db.execute("UPDATE users SET wrapped_private_key = ?, wrapped_private_key_iv = ? "
                       "WHERE id = ? AND public_key = ?",
                       {wrapped_private_key, wrapped_private_key_iv, user_id, public_key}) == 1) {
      result = KeyPairWrite::resealed;
    }
  });
  return result;
}

std::optional<PublicKeyEntry> find_public_key(Context& ctx, const std::string& email) {
  auto row = ctx.db.query_one(
      "SELECT id, public_key FROM users WHERE email = ? AND public_key IS NOT NULL", {email});
  if (!row) return std::nullopt;
  return PublicKeyEntry{row->text(0), row->text(1)};
}

}  // namespace orvelle::keys
