// Picks the engine from where the data lives: a postgresql:// URL or a SQLite file path.
#pragma once

#include <memory>
#include <string>

#include "storage/database.h"

namespace orvelle::storage {

// `pool_size` bounds the PostgreSQL connections; SQLite keeps its one connection.
std::unique_ptr<Database> open_database(const std::string& location, int pool_size);

}  // namespace orvelle::storage
