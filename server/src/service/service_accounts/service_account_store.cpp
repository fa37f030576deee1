/*
 * SQL for the service_accounts table. It lists an organization's accounts as JSON, inserts one
 * with an id from storage::next_id and the hex SHA-256 of its API key, and deletes one along with
 * its collection grants. to_json reads rows by column position, so the list query's SELECT order
 * must match it. Revocation first turns the path id into an integer and scopes the existence check
 * to the organization.
 */
#include "service/service_accounts/service_account_store.h"

#include "crypto/crypto.h"
#include "storage/sequences.h"

namespace orvelle::service_accounts {

namespace {

// Columns 0 to 3 must follow the SELECT in list_service_accounts: id, name, public_key,
// created_at.
nlohmann::json to_json(const storage::Row& row) {
  return {{"id", row.integer(0)},
          {"name", row.text(1)},
          {"public_key", row.text(2)},
          {"created_at", row.text(3)}};
}

// Ids in paths are integers; anything else names no account.
std::optional<std::int64_t> parse_id(const std::string& text) {
  // At most 18 digits keeps the value below 10^18, under the int64 maximum of about 9.22 × 10^18,
  // so the loop cannot overflow. A 19-digit id is treated as unknown. Leading zeros are accepted,
  // so "007" gives 7.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

nlohmann::json list_service_accounts(Context& ctx, const std::string& organization_id) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& row : ctx.db.query(
           "SELECT id, name, public_key, created_at FROM service_accounts "
           "WHERE organization_id = ? ORDER BY created_at, id",
           {organization_id})) {
    out.push_back(to_json(row));
  }
  return out;
}

nlohmann::json create_service_account(Context& ctx, const NewServiceAccount& account,
                                      const std::string& api_key) {
  // The id comes from the sequence before the insert. The same `now` is stored and answered, so
  // the response matches the row.
  std::int64_t id = storage::next_id(ctx.db, "service_accounts");
  std::string now = ctx.now();
  ctx.db.execute(
      "INSERT INTO service_accounts (id, organization_id, name, public_key, wrapped_private_key, "
      "wrapped_private_key_iv, api_key_hash, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {id, account.organization_id, account.name, account.public_key, account.wrapped_private_key,
       account.wrapped_private_key_iv, crypto::to_hex(crypto::sha256(api_key)), now});
  // The answer leaves out the sealed private key, its IV and the key digest.
  return {{"id", id},
          {"name", account.name},
          {"public_key", account.public_key},
          {"created_at", now}};
}

bool revoke_service_account(Context& ctx, const std::string& organization_id,
                            const std::string& service_account_id) {
  auto id = parse_id(service_account_id);
  if (!id) return false;
  bool removed = false;
  // The account is checked against the organization before anything is deleted. Grants of an
  // account that belongs to another organization are therefore never touched.
  ctx.db.transaction([&] {
    if (!ctx.db.query_one("SELECT id FROM service_accounts WHERE id = ? AND organization_id = ?",
                          {*id, organization_id})) {
      return;
    }
    // The grants go explicitly, in this transaction: a revoked account must hold no wrap of any
    // collection key, and the next rotation must not expect one for it.
    ctx.db.execute("DELETE FROM collection_service_accounts WHERE service_account_id = ?", {*id});
    // Only a delete of exactly one row counts as removed.
    removed = ctx.db.execute("DELETE FROM service_accounts WHERE id = ?", {*id}) == 1;
  });
  return removed;
}

}  // namespace orvelle::service_accounts
