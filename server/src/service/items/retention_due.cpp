#include "service/items/retention_due.h"

namespace orvelle {

bool retention_due(Context& ctx, const std::string& user_id, const std::string& archive_cutoff,
                   const std::string& trash_cutoff) {
  // Two questions rather than one with OR, so that each is one look into items_user_retention.
  return ctx.db
             .query_one("SELECT 1 FROM items WHERE user_id = ? AND deleted_at IS NULL AND "
                        "archived_at <= ? AND org_vault_id IS NULL LIMIT 1",
                        {user_id, archive_cutoff})
             .has_value() ||
         ctx.db
             .query_one("SELECT 1 FROM items WHERE user_id = ? AND deleted_at <= ? AND "
                        "org_vault_id IS NULL LIMIT 1",
                        {user_id, trash_cutoff})
             .has_value();
}

}  // namespace orvelle
