// Integer ids handed out the same way on both engines: one counter row per name in
// `id_sequences`. The counter's row lock (PostgreSQL) or the write lock (SQLite) makes two
// concurrent callers get different values.
#pragma once

#include <cstdint>
#include <string>

#include "storage/database.h"

namespace orvelle::storage {

// The next id for `name`, from 1 up. Call it inside the transaction that inserts the row, so the
// counter is held only as long as that write.
std::int64_t next_id(Database& db, const std::string& name);

}  // namespace orvelle::storage
