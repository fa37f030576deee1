// The engine for more than one machine: PostgreSQL through libpq, with a pool of connections so
// that several requests, and several service instances, work at once. A transaction holds one
// connection for its whole work; every statement is prepared once per connection and its values
// are bound, never spliced into the text.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/database.h"

namespace orvelle::storage {

class PostgresDatabase : public Database {
 public:
  // `url` is a libpq connection URI (postgresql://user@host:port/dbname?…); a password in it or
  // in PGPASSWORD / ~/.pgpass is used by libpq and never logged. Connections open on demand, up
  // to `pool_size`. Throws UnavailableError when the server cannot be reached.
  PostgresDatabase(std::string url, int pool_size);
  ~PostgresDatabase() override;
  PostgresDatabase(const PostgresDatabase&) = delete;
  PostgresDatabase& operator=(const PostgresDatabase&) = delete;

  std::vector<Row> query(std::string_view sql, const Params& params = {}) override;
  std::int64_t execute(std::string_view sql, const Params& params = {}) override;
  void transaction(const std::function<void()>& work) override;
  void lock_schema() override;
  // NOTIFY through pg_notify: sent with the transaction's commit, heard by every instance.
  void notify(const std::string& channel, const std::string& payload) override;
  std::unique_ptr<Listening> listen(const std::string& channel,
                                    std::function<void(const std::string&)> on_notice) override;

  struct Connection;

 private:
  class Lease;
  std::vector<Row> run(std::string_view sql, const Params& params, std::int64_t* changes);
  std::unique_ptr<Connection> acquire();
  void release(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connect();

  std::string url_;
  int pool_size_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<Connection>> idle_;
  int open_ = 0;
};

// True for the connection URIs that select this engine (postgresql:// and postgres://).
bool is_postgres_url(std::string_view location);

}  // namespace orvelle::storage
