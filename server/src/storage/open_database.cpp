/*
 * Chooses the storage engine from the location string and opens it.
 */
#include "storage/open_database.h"

#include "storage/postgres_database.h"
#include "storage/sqlite_database.h"

namespace orvelle::storage {

std::unique_ptr<Database> open_database(const std::string& location, int pool_size) {
  if (is_postgres_url(location)) return std::make_unique<PostgresDatabase>(location, pool_size);
  return std::make_unique<SqliteDatabase>(location);
}

}  // namespace orvelle::storage
