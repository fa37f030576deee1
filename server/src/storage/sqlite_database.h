// The embedded engine: one SQLite file in WAL mode. A single writing connection guarded by a
// mutex keeps writes serialised; reads outside a transaction run on read-only connections beside
// it, so they neither wait for a write nor for each other (WAL gives each the last committed
// state). Reads inside a transaction stay on the writer and see its own changes. Several
// processes on one machine may share the file: writers wait for each other (busy timeout), and
// a wait that runs out is reported as UnavailableError.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "storage/database.h"
#include "storage/local_notices.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orvelle::storage {

class SqliteDatabase : public Database {
 public:
  // `readers`: read-only connections kept beside the writer (0: every statement on the writer,
  // as an in-memory database needs).
  explicit SqliteDatabase(const std::string& path, int readers = 4);
  ~SqliteDatabase() override;
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  std::vector<Row> query(std::string_view sql, const Params& params = {}) override;
  void for_each_row(std::string_view sql, const Params& params,
                    const std::function<void(const RowView&)>& each) override;
  std::int64_t execute(std::string_view sql, const Params& params = {}) override;
  void transaction(const std::function<void()>& work) override;
  // BEGIN IMMEDIATE already keeps every other writer, in any process, out of the transaction.
  void lock_schema() override {}
  // This process's listeners only: the file is one machine's.
  void notify(const std::string& channel, const std::string& payload) override;
  std::unique_ptr<Listening> listen(const std::string& channel,
                                    std::function<void(const std::string&)> on_notice) override {
    return notices_.listen(channel, std::move(on_notice));
  }

 private:
  struct Reader;
  struct Statements;
  using StatementUse = std::function<void(sqlite3*, sqlite3_stmt*)>;
  // Prepares and binds `sql`, and gives the statement to `use`: on a read-only connection when it
  // only reads and this thread has no transaction open, otherwise on the writer under its lock.
  void read(std::string_view sql, const Params& params, const StatementUse& use);
  void run(std::string_view sql, const Params& params, std::int64_t* changes,
           const StatementUse& use);
  void exec_plain(const char* sql);
  bool in_own_transaction() const;
  std::unique_ptr<Reader> take_reader();
  void return_reader(std::unique_ptr<Reader> reader);

  std::string path_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<Statements> statements_;  // the writer's
  std::recursive_mutex mutex_;
  int depth_ = 0;
  // The thread that holds the writer's transaction, if any.
  std::atomic<std::thread::id> tx_owner_{};

  LocalNotices notices_;

  std::mutex readers_mutex_;
  std::vector<std::unique_ptr<Reader>> idle_readers_;
  int max_readers_;
  int open_readers_ = 0;
};

}  // namespace orvelle::storage
