/*
 * Inside one transaction, creates the name's counter row at 0 if it is absent, increments it and
 * reads it back; the first call for a name returns 1.
 */
#include "storage/sequences.h"

namespace orvelle::storage {

std::int64_t next_id(Database& db, const std::string& name) {
  std::int64_t id = 0;
  db.transaction([&] {
    db.execute(
        "INSERT INTO id_sequences (name, last_value) VALUES (?, 0) ON CONFLICT (name) DO NOTHING",
        {name});
    db.execute("UPDATE id_sequences SET last_value = last_value + 1 WHERE name = ?", {name});
    id = db.query_one("SELECT last_value FROM id_sequences WHERE name = ?", {name})->integer(0);
  });
  return id;
}

}  // namespace orvelle::storage
