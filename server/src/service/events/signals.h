// What tells open event streams that an account should look again: a notice on the database's
// channel, heard after the transaction commits (on PostgreSQL by every instance).
#pragma once

#include <cstdint>
#include <string>

#include "service/context.h"
#include "service/events/notices.h"

namespace orvelle::events {

// Inside or outside the transaction of the change.
void vault_changed_signal(Context& ctx, const std::string& user_id);
void sessions_changed_signal(Context& ctx, const std::string& user_id);
// The account's organization items changed (it gained or lost some, or its access to them).
void account_items_signal(Context& ctx, const std::string& user_id);
// Every member of the collection.
void collection_items_signal(Context& ctx, std::int64_t collection_id);
// Every member of a collection that holds the item (call before its links are removed).
void org_item_signal(Context& ctx, const std::string& item_id);
// Every member of the organization (call before its members are removed).
void organization_items_signal(Context& ctx, const std::string& organization_id);

}  // namespace orvelle::events
