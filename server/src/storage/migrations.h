// Versioned schema migrations, shared by every backend. Each version runs once, inside a
// transaction, and is recorded in `schema_migrations`.
#pragma once

#include "storage/database.h"

namespace orvelle::storage {

// Brings the schema up to the newest version; answers the version now in place.
int migrate(Database& db);

}  // namespace orvelle::storage
