// Whether an account has anything the retention rule would move or delete now. Every read of
// the items applies retention first; asking this on a read connection keeps those reads from
// taking the write lock when, as almost always, nothing is due.
#pragma once

#include <string>

#include "service/context.h"

namespace orvelle {

// `archive_cutoff`, `trash_cutoff`: stored timestamps; an item archived (trashed) at or before
// its cutoff is due.
bool retention_due(Context& ctx, const std::string& user_id, const std::string& archive_cutoff,
                   const std::string& trash_cutoff);

}  // namespace orvelle
