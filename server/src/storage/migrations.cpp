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
      // Passkeys and travel mode's pause of retention. A passkey row keeps only public material:
      // the credential id (base64url) and the COSE public key (base64) its authenticator made.
      // `passkey_user_handles` gives each account a random WebAuthn user handle, never derived
      // from its address. A registration challenge is kept as its SHA-256 digest, bound to the
      // session that asked for it; ended sessions that the history drops take theirs along.
      // `travel_mode_since` dates the start of travel mode, so retention resumes where it stopped.
      {4,
       {
           R"(CREATE TABLE passkeys (
                id TEXT PRIMARY KEY,
                user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                credential_id TEXT NOT NULL UNIQUE,
                public_key TEXT NOT NULL,
                algorithm INTEGER NOT NULL,
                sign_count INTEGER NOT NULL,
                aaguid TEXT NOT NULL,
                user_verified INTEGER NOT NULL,
                name TEXT NOT NULL,
                created_at TEXT NOT NULL))",
           "CREATE INDEX passkeys_user ON passkeys (user_id)",
           R"(CREATE TABLE passkey_user_handles (
                user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
                handle TEXT NOT NULL UNIQUE))",
           R"(CREATE TABLE passkey_challenges (
                challenge_digest TEXT PRIMARY KEY,
                session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
                expires_at TEXT NOT NULL))",
           "CREATE INDEX passkey_challenges_session ON passkey_challenges (session_id)",
           "ALTER TABLE users ADD COLUMN travel_mode_since TEXT",
       }},
      // Organizations, their members and collections; invitations and referrals.
      // Every key column holds a wrap the service cannot open: `wrapped_vault_key` is the
      // organization key sealed by a client (under the member's encryption key or an invite
      // key), `wrapped_collection_key` an RSA-OAEP wrap under the member's public key, and
      // `wrapped_item_key` an item key sealed under the collection key.
      // Deleting an organization cascades to everything that hangs off it; tables added later
      // for an organization or a collection should reference it ON DELETE CASCADE too.
      {5,
       {
           // Integer ids that both engines hand out the same way (see storage/sequences.h).
           R"(CREATE TABLE id_sequences (
                name TEXT PRIMARY KEY,
                last_value INTEGER NOT NULL))",
           // `pending_owner_id` is set while an organization made for someone by the operator
           // waits for that person to generate its keys; it has no members until then.
           R"(CREATE TABLE organizations (
                id TEXT PRIMARY KEY,
                name TEXT NOT NULL,
                pending_owner_id TEXT REFERENCES users(id) ON DELETE CASCADE,
                created_at TEXT NOT NULL,
                set_up_at TEXT))",
           "CREATE INDEX organizations_pending_owner ON organizations (pending_owner_id)",
           R"(CREATE TABLE organization_members (
                organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
                user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                role TEXT NOT NULL CHECK (role IN ('owner', 'admin', 'member')),
                wrapped_vault_key TEXT NOT NULL,
                invite_url TEXT,
                joined_at TEXT NOT NULL,
                PRIMARY KEY (organization_id, user_id)))",
           "CREATE INDEX organization_members_user ON organization_members (user_id)",
           // One owner per organization, whatever the handlers do.
           "CREATE UNIQUE INDEX organization_members_one_owner ON organization_members "
           "(organization_id) WHERE role = 'owner'",
           // `key_version` counts rotations of the collection key; each wrap records the version
           // it was made for.
           R"(CREATE TABLE collections (
                id INTEGER PRIMARY KEY,
                organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
                name TEXT NOT NULL,
                description TEXT NOT NULL DEFAULT '',
                is_default INTEGER NOT NULL DEFAULT 0,
                key_version INTEGER NOT NULL DEFAULT 1,
                created_at TEXT NOT NULL,
                updated_at TEXT NOT NULL))",
           "CREATE INDEX collections_organization ON collections (organization_id)",
           "CREATE UNIQUE INDEX collections_one_default ON collections (organization_id) "
           "WHERE is_default = 1",
           R"(CREATE TABLE collection_members (
                collection_id INTEGER NOT NULL REFERENCES collections(id) ON DELETE CASCADE,
                user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                access_level TEXT NOT NULL CHECK (access_level IN ('viewer', 'editor', 'manager')),
                wrapped_collection_key TEXT NOT NULL,
                key_version INTEGER NOT NULL DEFAULT 1,
                joined_at TEXT NOT NULL,
                PRIMARY KEY (collection_id, user_id)))",
           "CREATE INDEX collection_members_user ON collection_members (user_id)",
           R"(CREATE TABLE collection_items (
                collection_id INTEGER NOT NULL REFERENCES collections(id) ON DELETE CASCADE,
                item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,
                wrapped_item_key TEXT NOT NULL,
                wrapped_item_key_iv TEXT NOT NULL,
                key_version INTEGER NOT NULL DEFAULT 1,
                added_at TEXT NOT NULL,
                PRIMARY KEY (collection_id, item_id)))",
           "CREATE INDEX collection_items_item ON collection_items (item_id)",
           "CREATE INDEX items_org_vault ON items (org_vault_id)",
           // Invitations by e-mail to people without an account. `status` is derived:
           // accepted once `accepted_at` is set, expired after `expires_at`, pending before.
           R"(CREATE TABLE invitations (
                id TEXT PRIMARY KEY,
                inviter_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                email TEXT NOT NULL,
                created_at TEXT NOT NULL,
                expires_at TEXT NOT NULL,
                accepted_at TEXT,
                accepted_user_id TEXT REFERENCES users(id) ON DELETE SET NULL))",
           "CREATE INDEX invitations_inviter ON invitations (inviter_id, created_at)",
           "CREATE INDEX invitations_email ON invitations (email)",
           R"(CREATE TABLE referral_codes (
                user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
                code TEXT NOT NULL UNIQUE,
                created_at TEXT NOT NULL))",
           // Who brought whom: one referrer per account, fixed at registration.
           R"(CREATE TABLE referrals (
                referred_user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
                referrer_user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                created_at TEXT NOT NULL))",
           "CREATE INDEX referrals_referrer ON referrals (referrer_user_id, created_at)",
       }},
      // Service accounts, their collection grants and OAuth clients. A service account's private
      // key is sealed by the creating client under a secret the service never sees; the API key
      // and the OAuth client secret are kept only as SHA-256 digests (hex), both being random
      // 256-bit values. A grant's `wrapped_collection_key` is an RSA-OAEP wrap under the
      // account's public key, recorded with the key version it was made for.
      {6,
       {
           R"(CREATE TABLE service_accounts (
                id INTEGER PRIMARY KEY,
                organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
                name TEXT NOT NULL,
                public_key TEXT NOT NULL,
                wrapped_private_key TEXT NOT NULL,
                wrapped_private_key_iv TEXT NOT NULL,
                api_key_hash TEXT NOT NULL UNIQUE,
                created_at TEXT NOT NULL))",
           "CREATE INDEX service_accounts_organization ON service_accounts (organization_id)",
           R"(CREATE TABLE collection_service_accounts (
                collection_id INTEGER NOT NULL REFERENCES collections(id) ON DELETE CASCADE,
                service_account_id INTEGER NOT NULL
                    REFERENCES service_accounts(id) ON DELETE CASCADE,
                access_level TEXT NOT NULL CHECK (access_level IN ('viewer', 'editor', 'manager')),
                wrapped_collection_key TEXT NOT NULL,
                key_version INTEGER NOT NULL DEFAULT 1,
                added_at TEXT NOT NULL,
                PRIMARY KEY (collection_id, service_account_id)))",
           "CREATE INDEX collection_service_accounts_account ON collection_service_accounts "
           "(service_account_id)",
           R"(CREATE TABLE oauth_clients (
                id TEXT PRIMARY KEY,
                organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
                name TEXT NOT NULL,
                redirect_uris TEXT NOT NULL,
                client_id TEXT NOT NULL UNIQUE,
                client_secret_hash TEXT NOT NULL,
                created_at TEXT NOT NULL))",
           "CREATE INDEX oauth_clients_organization ON oauth_clients (organization_id)",
       }},
      // Emergency-access grants. `wrapped_vault_key` is the owner's encryption key RSA-OAEP
      // wrapped by the owner's client under the contact's public key; only the contact's private
      // key opens it. Stored states are active, requested and denied: a request counts as approved
      // once `available_at` has passed. One grant per owner and contact.
      {7,
       {
           R"(CREATE TABLE emergency_grants (
                id TEXT PRIMARY KEY,
                owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                grantee_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                wrapped_vault_key TEXT NOT NULL,
                wait_hours INTEGER NOT NULL,
                status TEXT NOT NULL CHECK (status IN ('active', 'requested', 'denied')),
                requested_at TEXT,
                available_at TEXT,
                denied_at TEXT,
                created_at TEXT NOT NULL,
                UNIQUE (owner_id, grantee_id),
                CHECK (owner_id <> grantee_id)))",
           "CREATE INDEX emergency_grants_grantee ON emergency_grants (grantee_id)",
       }},
      // The item list's order, newest first with the id breaking ties, read straight from an
      // index instead of sorting a megabyte of rows for every list.
      {8,
       {
           "CREATE INDEX items_user_newest ON items (user_id, created_at DESC, id)",
       }},
      // Whether an account has anything archived or trashed long enough to move on is asked
      // before every read of its items: answered from this index, not by reading every item.
      {9,
       {
           "CREATE INDEX items_user_retention ON items (user_id, deleted_at, archived_at)",
       }},
      // Revisions: an item's goes up with every change of its record, an account's
      // `vault_revision` with every change to any of its personal items. A write may name the
      // revision it was made against and is refused when the record moved on since.
      {10,
       {
           "ALTER TABLE items ADD COLUMN revision INTEGER NOT NULL DEFAULT 1",
           "ALTER TABLE users ADD COLUMN vault_revision INTEGER NOT NULL DEFAULT 1",
       }},
      // Changes since a cursor: each personal item remembers the vault revision of its last
      // change (`changed_in`), items deleted for good leave a tombstone for a while, and
      // `sync_floor` is the oldest cursor that changes can still bring up to date.
      {11,
       {
           "ALTER TABLE items ADD COLUMN changed_in INTEGER NOT NULL DEFAULT 0",
           "CREATE INDEX items_user_changed ON items (user_id, changed_in)",
           "ALTER TABLE users ADD COLUMN sync_floor INTEGER NOT NULL DEFAULT 0",
           R"(CREATE TABLE item_tombstones (
                item_id TEXT PRIMARY KEY,
                user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                vault_revision INTEGER NOT NULL,
                deleted_at TEXT NOT NULL))",
           "CREATE INDEX item_tombstones_user ON item_tombstones (user_id, vault_revision)",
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
