// Reading items: the item record sent to clients, the retention rule and travel-mode hiding.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http/json_writer.h"
#include "service/collections/org_items.h"
#include "service/context.h"

namespace orvelle {

// Retention, applied to an account before its items are read or changed:
// an item archived for `archive_retention_days` (30 by default) moves to the trash, dated the
// moment it crossed the line; an item in the trash for `trash_retention_days` (30) is deleted
// for good. Both limits are start options.
void apply_retention(Context& ctx, const std::string& user_id);

bool travel_mode_on(Context& ctx, const std::string& user_id);
// Turns travel mode on or off. Retention pauses while it is on (nothing hidden is deleted), and
// turning it off moves the archive and trash dates of the account's items forward by the time
// each spent paused, so every item resumes with the time it had left.
void set_travel_mode(Context& ctx, const std::string& user_id, bool enabled);

// Writes, as a JSON array, the account's personal item records that the caller may see now and
// that match `condition` (SQL on the items as `i`, with `params` for its placeholders; empty for
// all), newest first, each the same text as item_record's.
void write_item_records(Context& ctx, http::JsonWriter& out, const std::string& user_id,
                        const std::string& condition, storage::Params params);

// The answer to the item list, `{"data": [record, …], "vault_revision": n}`, as JSON text: every
// personal item record of the account that the caller may see now, newest first.
std::string item_list_json(Context& ctx, const std::string& user_id);
// One record; 404 when it does not exist, belongs to someone else or is hidden by travel mode.
// An organization item's record carries the caller's collections and wrap of its item key.
nlohmann::json item_record(Context& ctx, const std::string& user_id, const std::string& item_id);

// True when the account owns the personal item and it is not in the trash.
bool is_live_personal_item(Context& ctx, const std::string& user_id, const std::string& item_id);
// The sealed form (id, type, ciphertext, iv) of the account's personal items outside the trash,
// newest first; empty while travel mode hides them.
nlohmann::json sealed_personal_items(Context& ctx, const std::string& user_id);

// What the action plan counts of one personal item, with the plaintext copies of its name and
// website that updates leave.
struct ItemPlanFacts {
  std::string type;
  std::optional<std::string> name;
  std::optional<std::string> domain;
  std::string updated_at;
  bool archived = false;
  bool in_trash = false;
};
std::vector<ItemPlanFacts> item_plan_facts(Context& ctx, const std::string& user_id);

using collections::ItemUse;
// Throws the same 404 unless the caller may touch the item: a personal item is its owner's; an
// organization item is reached only through a collection that holds it (writes: its editors
// and managers, 403 for viewers), never through the user who created it.
void require_item(Context& ctx, const std::string& user_id, const std::string& item_id,
                  ItemUse use = ItemUse::read);

}  // namespace orvelle
