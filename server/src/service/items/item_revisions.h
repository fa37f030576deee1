// Revisions: every item carries `revision`, which goes up by one with every change of its record,
// and every account a `vault_revision`, which goes up with any change to any of its personal
// items (creation and deletion included). A write may name the revision the client last saw (its
// precondition); when the record moved on since, the write is refused with 409 and the current
// record, and nothing changes. A write without one behaves as it always did.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "http/json_body.h"
#include "http/request.h"
#include "service/context.h"

namespace orvelle {

extern const char* const kItemChangedElsewhere;

// The precondition of an item write: the `If-Match` header (the revision number, quoted or not;
// `*` names none) or, when the write has a JSON body, its `revision` field. Read before the
// body's `finish`. A malformed header answers 400; a body revision that is not a positive whole
// number, or that differs from the header's, is rejected on `body`.
std::optional<std::int64_t> read_precondition(const http::Request& request,
                                              http::JsonBody* body = nullptr);

// First thing inside the transaction of any write that stores something sealed under the
// caller's key. It takes the account row, which a master-password change takes too, so the two
// never interleave; and it refuses (401) a session that ended meanwhile. A write authenticated
// just before a password change therefore either lands before the change commits, where the
// change's vault-revision check sees it, or not at all.
void begin_account_write(Context& ctx, const Caller& caller);

// Inside the write's transaction, before the item is changed: holds the item's row for the rest
// of the transaction and, when `expected` is given and is not the item's revision, throws 409
// with the current record under `current`.
void require_revision(Context& ctx, const std::string& user_id, const std::string& item_id,
                      std::optional<std::int64_t> expected);

// The item's record changed: its revision goes up and, for a personal item, its owner's vault
// revision too, which the item remembers for the changes answer (`changed_in`).
void item_changed(Context& ctx, const std::string& item_id);
// A personal item of the account was created.
void item_created(Context& ctx, const std::string& user_id, const std::string& item_id);
// A personal item of the account is being deleted for good: the vault revision goes up and a
// tombstone keeps the id for the changes answer.
void item_deleted(Context& ctx, const std::string& user_id, const std::string& item_id);
// Personal items of the account changed in bulk: answers the new vault revision, which the caller
// writes to each changed item's `changed_in`.
std::int64_t vault_changed(Context& ctx, const std::string& user_id);
// What the account's devices hold can no longer be brought up to date by changes alone (travel
// mode hid or showed every item): the vault revision goes up and every older cursor is refused.
void require_full_resync(Context& ctx, const std::string& user_id);

std::int64_t vault_revision(Context& ctx, const std::string& user_id);

}  // namespace orvelle
