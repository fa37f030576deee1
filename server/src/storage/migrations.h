// Versioned schema migrations, shared by every engine. Each version runs once and is recorded in
// `schema_migrations`; pending versions run in one transaction under the schema lock.
#pragma once

#include "storage/database.h"

namespace orvelle::storage {

// Brings the schema up to the newest version; answers the version now in place.
int migrate(Database& db);

}  // namespace orvelle::storage
