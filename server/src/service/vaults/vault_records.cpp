/*
 * Writes vault rows and item-to-vault memberships for the account and item code. Every account's
 * default vault is named "Personal" and is marked with is_default = 1.
 */
#include "service/vaults/vault_records.h"

#include "crypto/crypto.h"

namespace orvelle {

void create_default_vault(Context& ctx, const std::string& user_id, const std::string& now) {
  ctx.db.execute(
      "INSERT INTO vaults (id, user_id, name, is_default, created_at) VALUES (?, ?, ?, 1, ?)",
      {crypto::random_uuid(), user_id, std::string("Personal"), now});
}

bool vault_belongs_to(Context& ctx, const std::string& vault_id, const std::string& user_id) {
  return ctx.db.query_one("SELECT id FROM vaults WHERE id = ? AND user_id = ?", {vault_id, user_id})
      .has_value();
}

void file_into_default_vault(Context& ctx, const std::string& item_id, const std::string& user_id) {
  // The INSERT takes its vault id from a SELECT, so an account with no default vault gets no
  // membership, and nothing fails.
  ctx.db.execute(
      "INSERT INTO item_vaults (item_id, vault_id) SELECT ?, id FROM vaults "
      "WHERE user_id = ? AND is_default = 1",
      {item_id, user_id});
}

std::int64_t remove_from_vault(Context& ctx, const std::string& item_id,
                               const std::string& vault_id) {
  // Answers the number of rows deleted, which is 0 when the item was not in that vault.
  return ctx.db.execute("DELETE FROM item_vaults WHERE item_id = ? AND vault_id = ?",
                        {item_id, vault_id});
}

}  // namespace orvelle
