#include "service/items/retention_due.h"

namespace orvelle {

bool retention_due(Context& ctx, const std::string& user_id, const std::string& archive_cutoff,
                   const std::string& trash_cutoff) {
  return ctx.db
      .query_one(
          "SELECT 1 FROM items WHERE user_id = ? AND org_vault_id IS NULL AND ("
          "(deleted_at IS NULL AND archived_at IS NOT NULL AND archived_at <= ?) OR "
          "(deleted_at IS NOT NULL AND deleted_at <= ?)) LIMIT 1",
          {user_id, archive_cutoff, trash_cutoff})
      .has_value();
}

}  // namespace orvelle
