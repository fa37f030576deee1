// Share links: one sealed copy of an item that anyone holding the link (and its key, which the
// service never sees) may open, under the link's rules. Queries on `share_links` live here.
//
// A link is live until it is revoked, expires, is consumed (one-time links), is locked by wrong
// PINs, or its item goes to the trash or away. Dead links stay as tombstones without their
// ciphertext, so their creator can still revoke them.
#pragma once

#include <optional>
#include <string>

#include "service/context.h"

namespace orvelle::shares {

struct NewShareLink {
  std::string item_id;
  std::string ciphertext;
  std::string iv;
  bool one_time = false;
  std::optional<std::string> pin_verifier;  // Argon2id of the PIN
  std::optional<std::string> expires_at;    // normalised timestamp
};

struct ShareLink {
  std::string id;
  std::string user_id;
  std::optional<std::string> ciphertext;
  std::optional<std::string> iv;
  std::optional<std::string> pin_verifier;
  bool one_time = false;
  std::optional<std::string> expires_at;
  std::string created_at;
  bool live = false;
};

// Creates the link when the caller owns the item and it is live and personal; none otherwise.
// The check and the insert run in one transaction.
std::optional<ShareLink> create_link(Context& ctx, const std::string& user_id,
                                     const NewShareLink& link);

// The link with its liveness as of now; none when the id is unknown.
std::optional<ShareLink> find_link(Context& ctx, const std::string& id);

// Marks the creator's link revoked and drops its ciphertext; false when the link is not theirs.
// Revoking a dead link again succeeds.
bool revoke_link(Context& ctx, const std::string& user_id, const std::string& id);

// Takes the one view of a one-time link: exactly one caller wins, and the ciphertext is wiped in
// the same statement. False when the link was consumed or died meanwhile.
bool consume_link(Context& ctx, const std::string& id);

// Counts a wrong PIN; the link locks (and loses its ciphertext) at `limit`. Answers the tries
// left, 0 once locked.
int record_wrong_pin(Context& ctx, const std::string& id, int limit);

}  // namespace orvelle::shares
