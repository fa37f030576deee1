#include "storage/migrations.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace orvelle::storage {

namespace {

struct Migration {
  int version;
  std::vector<std::string> statements;
};

// Portable SQL only: TEXT, INTEGER, standard constraints. Timestamps are ISO 8601 UTC text.
// Nothing here holds a secret the service could use: `verifier` and `recovery_verifier` are
// Argon2id hashes of what the client sent, and session tokens are stored as SHA-256 digests.
const std::vector<Migration>& all_migrations() {
  static const std::vector<Migration> migrations = {
      {1,
       {
           R"(CREATE TABLE service_secrets (
                name TEXT PRIMARY KEY,
                value TEXT NOT NULL))",
           R"(CREATE TABLE users (
                id TEXT PRIMARY KEY,
                email TEXT NOT NULL UNIQUE,
                email_verified INTEGER NOT NULL DEFAULT 0,
                salt TEXT NOT NULL,
                kdf_iterations INTEGER NOT NULL,
                verifier TEXT NOT NULL,
                recovery_verifier TEXT,
                recovery_wrapped_key TEXT,
                recovery_wrapped_key_iv TEXT,
                public_key TEXT,
                wrapped_private_key TEXT,
                wrapped_private_key_iv TEXT,
                travel_mode_enabled INTEGER NOT NULL DEFAULT 0,
                items_version INTEGER NOT NULL DEFAULT 0,
                created_at TEXT NOT NULL))",
           R"(CREATE TABLE sessions (
                id TEXT PRIMARY KEY,
                user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                token_hash TEXT NOT NULL UNIQUE,
                device_name TEXT NOT NULL,
                user_agent TEXT NOT NULL,
                ip_address TEXT NOT NULL,
                created_at TEXT NOT NULL,
                last_active_at TEXT NOT NULL,
                ended_at TEXT))",
           "CREATE INDEX sessions_user ON sessions (user_id, ended_at)",
           R"(CREATE TABLE verification_tokens (
                token_hash TEXT PRIMARY KEY,
                user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                created_at TEXT NOT NULL,
                used_at TEXT))",
           R"(CREATE TABLE vaults (
                id TEXT PRIMARY KEY,
                user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                name TEXT NOT NULL,
                is_default INTEGER NOT NULL DEFAULT 0,
                created_at TEXT NOT NULL))",
           "CREATE INDEX vaults_user ON vaults (user_id)",
           R"(CREATE TABLE items (
                id TEXT PRIMARY KEY,
                user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                type TEXT NOT NULL,
                ciphertext TEXT NOT NULL,
                iv TEXT NOT NULL,
                name TEXT,
                domain TEXT,
                org_vault_id TEXT,
                created_at TEXT NOT NULL,
                updated_at TEXT NOT NULL,
                archived_at TEXT,
                deleted_at TEXT))",
           "CREATE INDEX items_user ON items (user_id, created_at)",
           R"(CREATE TABLE item_vaults (
                item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
                vault_id TEXT NOT NULL REFERENCES vaults(id) ON DELETE CASCADE,
                PRIMARY KEY (item_id, vault_id)))",
           "CREATE INDEX item_vaults_vault ON item_vaults (vault_id)",
           R"(CREATE TABLE action_plans (
                user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
                plan TEXT NOT NULL,
                items_version INTEGER NOT NULL,
                generated_at TEXT NOT NULL))",
           R"(CREATE TABLE preferences (
                user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
                settings TEXT NOT NULL))",
           R"(CREATE TABLE deletion_requests (
                id TEXT PRIMARY KEY,
                user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                reason TEXT,
                status TEXT NOT NULL,
                created_at TEXT NOT NULL,
                updated_at TEXT NOT NULL))",
           "CREATE INDEX deletion_requests_user ON deletion_requests (user_id, status)",
       }},
      {2,
       {
           // Rate-limited events (failed sign-ins and the like), shared by every service
           // instance. `subject` is the SHA-256 of the limiter's key ("email:ADDRESS",
           // "client:IP"…), so attempts on unknown addresses are not kept in the clear.
           R"(CREATE TABLE rate_limit_events (
                subject TEXT NOT NULL,
                occurred_at TEXT NOT NULL))",
           "CREATE INDEX rate_limit_events_subject ON rate_limit_events (subject, occurred_at)",
       }},
      // Share links. `ciphertext` is the item sealed under a key only the link holds; it is
      // wiped when the link dies, and the row stays as a tombstone its creator can revoke.
      // `pin_verifier` is an Argon2id hash. The link outlives its item (`item_id` turns NULL).
      {3,
       {
           R"(CREATE TABLE share_links (
                id TEXT PRIMARY KEY,
                user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                item_id TEXT REFERENCES items(id) ON DELETE SET NULL,
                ciphertext TEXT,
                iv TEXT,
                pin_verifier TEXT,
                one_time INTEGER NOT NULL,
                expires_at TEXT,
                failed_pin_attempts INTEGER NOT NULL DEFAULT 0,
                created_at TEXT NOT NULL,
                consumed_at TEXT,
                locked_at TEXT,
                revoked_at TEXT))",
           "CREATE INDEX share_links_user ON share_links (user_id)",
           "CREATE INDEX share_links_item ON share_links (item_id)",
       }},
  };
  return migrations;
}

}  // namespace

int migrate(Database& db) {
  int current = 0;
  // One transaction under the schema lock: a second instance starting at the same moment waits
  // here, then finds every version already applied.
  db.transaction([&] {
    db.lock_schema();
    db.execute(
        "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
        "applied_at TEXT NOT NULL)");
    // Every version not yet recorded runs, also one older than the newest applied (work on two
    // branches may have numbered them out of order).
    std::set<std::int64_t> applied;
    for (const auto& row : db.query("SELECT version FROM schema_migrations"))
      applied.insert(row.integer(0));
    for (const auto& m : all_migrations()) {
      current = std::max(current, m.version);
      if (applied.count(m.version)) continue;
      for (const auto& sql : m.statements) db.execute(sql);
      db.execute(
          "INSERT INTO schema_migrations (version, applied_at) VALUES (?, CURRENT_TIMESTAMP)",
          {std::int64_t{m.version}});
    }
  });
  return current;
}

}  // namespace orvelle::storage
