// Reading items: the item record sent to clients, the retention rule and travel-mode hiding.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

// Every item record of the account that the caller may see now, newest first.
nlohmann::json list_item_records(Context& ctx, const std::string& user_id);
// One record; 404 when it does not exist, belongs to someone else or is hidden by travel mode.
nlohmann::json item_record(Context& ctx, const std::string& user_id, const std::string& item_id);
// Throws the same 404 unless the caller may touch the item.
void require_item(Context& ctx, const std::string& user_id, const std::string& item_id);

}  // namespace orvelle
