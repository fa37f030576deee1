// Changes since a cursor (`GET /vault/items?since=CURSOR`): the personal item records changed
// after it and the ids of those deleted for good since, so that a device brings its copy up to
// date without loading the whole vault. A cursor is a vault revision, as the list and every
// changes answer give it out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "service/context.h"

namespace orvelle {

// How long the id of an item deleted for good is kept for the changes answer. A cursor from
// before the newest id dropped can no longer learn of every deletion.
constexpr int kTombstoneDays = 90;

// The changes answer as JSON text: `{"data": [record, …], "deleted": [id, …], "vault_revision":
// n, "cursor": "n"}`. None when changes cannot bring a copy at this cursor up to date (older than
// the kept tombstones, from before travel mode was switched, or not from this vault): the device
// must load the whole list again.
std::optional<std::string> item_changes_json(Context& ctx, const std::string& user_id,
                                             std::int64_t since);

}  // namespace orvelle
