// The storage interface every repository talks to. SQL given here is portable (standard
// types, `?` placeholders that the PostgreSQL engine rewrites to `$n`), and values are always
// bound as parameters, never spliced into the text. Two engines implement it: SQLite (one file)
// and PostgreSQL (a connection pool, shared by several service instances).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvelle::storage {

using Value = std::variant<std::nullptr_t, std::int64_t, std::string>;

// One result row; columns in SELECT order.
class Row {
 public:
  explicit Row(std::vector<Value> values) : values_(std::move(values)) {}
  bool is_null(std::size_t i) const {
    return std::holds_alternative<std::nullptr_t>(values_.at(i));
  }
  std::int64_t integer(std::size_t i) const { return std::get<std::int64_t>(values_.at(i)); }
  const std::string& text(std::size_t i) const { return std::get<std::string>(values_.at(i)); }
  std::optional<std::string> optional_text(std::size_t i) const {
    if (is_null(i)) return std::nullopt;
    return text(i);
  }
  bool boolean(std::size_t i) const { return integer(i) != 0; }

 private:
  std::vector<Value> values_;
};

using Params = std::vector<Value>;

// A result row read in place: valid only inside the callback that receives it.
class RowView {
 public:
  virtual ~RowView() = default;
  virtual bool is_null(std::size_t i) const = 0;
  virtual std::string_view text(std::size_t i) const = 0;
};

// A stored Row seen through the RowView interface.
class StoredRowView : public RowView {
 public:
  explicit StoredRowView(const Row& row) : row_(row) {}
  bool is_null(std::size_t i) const override { return row_.is_null(i); }
  std::string_view text(std::size_t i) const override { return row_.text(i); }

 private:
  const Row& row_;
};

// Raised for any storage failure. Its text is for the log, never for a response.
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised when a uniqueness rule refuses a write (for example a second account for one address).
class ConstraintError : public StorageError {
 public:
  using StorageError::StorageError;
};

// Raised when the database cannot be reached, stays busy, or lost the connection before the
// outcome of a write was known. The caller must not report success: the service answers 503.
class UnavailableError : public StorageError {
 public:
  using StorageError::StorageError;
};

class Database {
 public:
  virtual ~Database() = default;
  virtual std::vector<Row> query(std::string_view sql, const Params& params = {}) = 0;
  // Hands every result row to `each` as it is read, for large reads whose rows are only passed
  // on (an engine may skip copying them out). `each` must not use the database: the engine may
  // hold a connection or a lock meanwhile. This default reads the rows first.
  virtual void for_each_row(std::string_view sql, const Params& params,
                            const std::function<void(const RowView&)>& each) {
    for (const auto& row : query(sql, params)) each(StoredRowView(row));
  }
  // Runs a statement that returns no rows; answers the number of rows it changed.
  virtual std::int64_t execute(std::string_view sql, const Params& params = {}) = 0;
  // Runs `work` atomically: everything or nothing. Nested calls join the outer transaction.
  // `work` touches only the database: an engine may run it again after a conflict.
  virtual void transaction(const std::function<void()>& work) = 0;
  // Inside a transaction: waits for, then holds until it ends, the one lock that every service
  // instance on this database takes before changing the schema.
  virtual void lock_schema() = 0;

  // Notices: a few words that every listener of `channel` hears once the current transaction
  // commits (at once outside one; never when it rolls back). On SQLite the listeners are those
  // of this process; on PostgreSQL those of every service instance on the database
  // (LISTEN/NOTIFY), this one included.
  virtual void notify(const std::string& channel, const std::string& payload) = 0;
  // Stops hearing when destroyed.
  class Listening {
   public:
    virtual ~Listening() = default;
  };
  // `on_notice` gets each payload sent on `channel`, on a thread of the engine's; it must not
  // use the database and should return quickly. An empty payload means notices may have been
  // lost (the engine had to reconnect), so whatever they would have said must be read afresh.
  virtual std::unique_ptr<Listening> listen(const std::string& channel,
                                            std::function<void(const std::string&)> on_notice) = 0;

  std::optional<Row> query_one(std::string_view sql, const Params& params = {}) {
    auto rows = query(sql, params);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
  }
};

}  // namespace orvelle::storage
