// The embedded engine: one SQLite file in WAL mode. A single connection guarded by a mutex
// keeps writes serialised; the service's handlers are short, so this is not a bottleneck.
// Several processes on one machine may share the file: writers wait for each other (busy
// timeout), and a wait that runs out is reported as UnavailableError.
#pragma once

#include <mutex>
#include <string>

#include "storage/database.h"

struct sqlite3;

namespace orvelle::storage {

class SqliteDatabase : public Database {
 public:
  explicit SqliteDatabase(const std::string& path);
  ~SqliteDatabase() override;
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  std::vector<Row> query(std::string_view sql, const Params& params = {}) override;
  std::int64_t execute(std::string_view sql, const Params& params = {}) override;
  void transaction(const std::function<void()>& work) override;
  // BEGIN IMMEDIATE already keeps every other writer, in any process, out of the transaction.
  void lock_schema() override {}

 private:
  std::vector<Row> run(std::string_view sql, const Params& params, std::int64_t* changes);
  void exec_plain(const char* sql);

  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
  int depth_ = 0;
};

}  // namespace orvelle::storage
