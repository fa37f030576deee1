/*
 * Keeps the share_links table: it creates links for live personal items, reads a link back with
 * its liveness worked out at read time, and revokes, consumes or locks it. create_link checks the
 * account and the item, then inserts, all in one transaction. find_link decides liveness from the
 * link's own columns and from its joined item. It also wipes the sealed copy of any link it finds
 * dead. The writing functions always null ciphertext and iv together. kStillOpen ends in a `?` for
 * the current time, so that value must be the last parameter of any statement it is appended to.
 */
#include "service/shares/share_links.h"

#include "crypto/crypto.h"
#include "service/items/item_records.h"

namespace orvelle::shares {

namespace {

// Conditions under which a stored link still opens, for statements on `share_links` alone
// (the item's state is checked by the callers that read it).
const char* const kStillOpen =
    " AND revoked_at IS NULL AND consumed_at IS NULL AND locked_at IS NULL"
    " AND ciphertext IS NOT NULL AND (expires_at IS NULL OR expires_at > ?)";

}  // namespace

std::optional<ShareLink> create_link(Context& ctx, const std::string& user_id,
                                     const NewShareLink& link) {
  std::optional<ShareLink> created;
  // If either check fails, the lambda returns before the insert and `created` stays empty, so the
  // caller gets no link and nothing is written.
  ctx.db.transaction([&] {
    // Travel mode hides personal items: they cannot be shared meanwhile either.
    if (travel_mode_on(ctx, user_id)) return;
    if (!is_live_personal_item(ctx, user_id, link.item_id)) return;
    ShareLink out;
    out.id = crypto::random_uuid();
    out.user_id = user_id;
    out.ciphertext = link.ciphertext;
    out.iv = link.iv;
    out.pin_verifier = link.pin_verifier;
    out.one_time = link.one_time;
    out.expires_at = link.expires_at;
    out.created_at = ctx.now();
    out.live = true;
    // Turns a missing optional into SQL NULL; Value has no optional form of its own.
    auto opt = [](const std::optional<std::string>& v) -> storage::Value {
      if (v) return *v;
      return nullptr;
    };
    // Value has no bool, so one_time is stored as the integer 1 or 0.
    ctx.db.execute(
        "INSERT INTO share_links (id, user_id, item_id, ciphertext, iv, pin_verifier, one_time, "
        "expires_at, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {out.id, user_id, link.item_id, link.ciphertext, link.iv, opt(link.pin_verifier),
         std::int64_t{link.one_time ? 1 : 0}, opt(link.expires_at), out.created_at});
    created = std::move(out);
  });
  return created;
}

std::optional<ShareLink> find_link(Context& ctx, const std::string& id) {
  auto row = ctx.db.query_one(
      "SELECT s.id, s.user_id, s.ciphertext, s.iv, s.pin_verifier, s.one_time, s.expires_at, "
      "s.created_at, s.revoked_at, s.consumed_at, s.locked_at, i.id, i.deleted_at "
      "FROM share_links s LEFT JOIN items i ON i.id = s.item_id WHERE s.id = ?",
      {id});
  if (!row) return std::nullopt;
  ShareLink link;
  link.id = row->text(0);
  link.user_id = row->text(1);
  link.ciphertext = row->optional_text(2);
  link.iv = row->optional_text(3);
  link.pin_verifier = row->optional_text(4);
  link.one_time = row->boolean(5);
  link.expires_at = row->optional_text(6);
  link.created_at = row->text(7);
  // With the LEFT JOIN, a missing item row gives a NULL i.id, and a set deleted_at means the item
  // is in the trash; either one makes the link dead.
  bool item_live = !row->is_null(11) && row->is_null(12);
  // These are the same conditions as kStillOpen, plus the item's state. expires_at is compared
  // with ctx.now() as text.
  link.live = link.ciphertext && link.iv && row->is_null(8) && row->is_null(9) &&
              row->is_null(10) && item_live && (!link.expires_at || *link.expires_at > ctx.now());
  // The check on ciphertext means the UPDATE runs only the first time a dead link is read; later
  // reads find it already wiped and skip the write.
  if (!link.live && link.ciphertext) {
    // A dead link never opens again (a link whose item went to the trash stays dead after a
    // restore): drop its sealed copy the first time it is seen dead.
    ctx.db.execute("UPDATE share_links SET ciphertext = NULL, iv = NULL WHERE id = ?", {id});
    link.ciphertext.reset();
    link.iv.reset();
  }
  return link;
}

bool revoke_link(Context& ctx, const std::string& user_id, const std::string& id) {
  // There is no kStillOpen here, so a dead link can still be revoked. COALESCE keeps the first
  // revocation time. A wrong owner or an unknown id changes 0 rows and answers false.
  return ctx.db.execute(
             "UPDATE share_links SET revoked_at = COALESCE(revoked_at, ?), ciphertext = NULL, "
             "iv = NULL WHERE id = ? AND user_id = ?",
             {ctx.now(), id, user_id}) == 1;
}

bool consume_link(Context& ctx, const std::string& id) {
  std::string now = ctx.now();
  // `now` is bound twice, first as consumed_at and then as kStillOpen's expiry check. Once
  // consumed_at is set, a second call matches 0 rows and answers false.
  return ctx.db.execute(std::string("UPDATE share_links SET consumed_at = ?, ciphertext = NULL, "
                                    "iv = NULL WHERE id = ?") +
                            kStillOpen,
                        {now, id, now}) == 1;
}

int record_wrong_pin(Context& ctx, const std::string& id, int limit) {
  int left = 0;
  ctx.db.transaction([&] {
    std::string now = ctx.now();
    // Only an open link is counted, so tries on a dead link leave failed_pin_attempts as it is.
    ctx.db.execute(std::string("UPDATE share_links SET failed_pin_attempts = "
                               "failed_pin_attempts + 1 WHERE id = ?") +
                       kStillOpen,
                   {id, now});
    auto row = ctx.db.query_one("SELECT failed_pin_attempts FROM share_links WHERE id = ?", {id});
    // If the row is gone, the link is treated as exhausted, and the function locks nothing yet
    // answers 0.
    int failed = row ? static_cast<int>(row->integer(0)) : limit;
    if (failed >= limit) {
      ctx.db.execute(
          "UPDATE share_links SET locked_at = COALESCE(locked_at, ?), ciphertext = NULL, "
          "iv = NULL WHERE id = ?",
          {now, id});
    }
    // For example, with limit 5: 3 failures leave 2 tries, and the 5th failure locks the link and
    // answers 0.
    left = failed >= limit ? 0 : limit - failed;
  });
  return left;
}

}  // namespace orvelle::shares
