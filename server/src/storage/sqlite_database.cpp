#include "storage/sqlite_database.h"

#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace orvelle::storage {

namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  int code = sqlite3_extended_errcode(db);
  std::string text = what + ": " + sqlite3_errmsg(db);
  if ((code & 0xff) == SQLITE_CONSTRAINT) throw ConstraintError(text);
  if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED) throw UnavailableError(text);
  throw StorageError(text);
}

void bind_all(sqlite3* db, sqlite3_stmt* stmt, const Params& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    int index = static_cast<int>(i + 1);
    int rc = std::visit(
        [&](const auto& v) -> int {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            return sqlite3_bind_null(stmt, index);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return sqlite3_bind_int64(stmt, index, v);
          } else {
            return sqlite3_bind_text(stmt, index, v.data(), static_cast<int>(v.size()),
                                     SQLITE_TRANSIENT);
          }
        },
        params[i]);
    if (rc != SQLITE_OK) fail(db, "bind");
  }
}

// Steps a bound statement to the end, calling `each` with it on every row.
template <typename Each>
void step_each(sqlite3* db, sqlite3_stmt* stmt, Each&& each) {
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return;
    if (rc != SQLITE_ROW) fail(db, "step");
    each();
  }
}

std::vector<Row> copy_rows(sqlite3* db, sqlite3_stmt* stmt) {
  std::vector<Row> rows;
  int columns = sqlite3_column_count(stmt);
  step_each(db, stmt, [&] {
    std::vector<Value> values;
    values.reserve(columns);
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_NULL:
          values.emplace_back(nullptr);
          break;
        case SQLITE_INTEGER:
          values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt, c)));
          break;
        default: {
          auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          values.emplace_back(std::string(text ? text : "", sqlite3_column_bytes(stmt, c)));
        }
      }
    }
    rows.emplace_back(std::move(values));
  });
  return rows;
}

// The current row of a statement, read where SQLite keeps it.
class StatementRowView : public RowView {
 public:
  explicit StatementRowView(sqlite3_stmt* stmt) : stmt_(stmt) {}
  bool is_null(std::size_t i) const override {
    return sqlite3_column_type(stmt_, static_cast<int>(i)) == SQLITE_NULL;
  }
  std::string_view text(std::size_t i) const override {
    // Text first, then its length: the conversion to text may change the length.
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, static_cast<int>(i)));
    if (text == nullptr) return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, static_cast<int>(i)))};
  }

 private:
  sqlite3_stmt* stmt_;
};

// Puts a cached statement back to its initial state however its use ends, which also ends the
// read it holds open.
struct ResetAfterUse {
  sqlite3_stmt* s;
  ~ResetAfterUse() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

// Databases that live in one connection cannot be read through another.
bool shareable(const std::string& path) {
  return !path.empty() && path != ":memory:" && path.find("mode=memory") == std::string::npos;
}

}  // namespace

// Prepared statements of one connection, by their SQL: requests run the same few dozen
// statements over and over, and parsing them each time was a visible share of a small read.
// Used by one thread at a time (the writer under its mutex, a reader while leased).
struct SqliteDatabase::Statements {
  std::unordered_map<std::string, sqlite3_stmt*> by_sql;

  ~Statements() { clear(); }
  void clear() {
    for (auto& [sql, stmt] : by_sql) sqlite3_finalize(stmt);
    by_sql.clear();
  }
  // The statement for `sql` on `db`, prepared on first use; nullptr when it does not prepare
  // (the connection's error says why).
  sqlite3_stmt* get(sqlite3* db, std::string_view sql) {
    std::string key(sql);
    if (auto found = by_sql.find(key); found != by_sql.end()) return found->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
            SQLITE_OK ||
        stmt == nullptr) {
      sqlite3_finalize(stmt);
      return nullptr;
    }
    // SQL built with varying parts could grow this without end.
    if (by_sql.size() >= kMaxStatements) clear();
    by_sql.emplace(std::move(key), stmt);
    return stmt;
  }
  static constexpr std::size_t kMaxStatements = 256;
};

struct SqliteDatabase::Reader {
  sqlite3* db = nullptr;
  Statements statements;
  ~Reader() {
    statements.clear();
    sqlite3_close(db);
  }
};

SqliteDatabase::SqliteDatabase(const std::string& path, int readers)
    : path_(path), statements_(std::make_unique<Statements>()),
      max_readers_(shareable(path) ? readers : 0) {
  // SQLite's memory statistics take one process-wide lock on every allocation, which the
  // connections of concurrent requests then queue on; nothing here reads them. Only possible
  // before SQLite's first use, so a later call (SQLITE_MISUSE) leaves them on.
  static std::once_flag no_memory_statistics;
  std::call_once(no_memory_statistics, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  if (sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string text = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StorageError("Could not open the database file " + path + ": " + text);
  }
  sqlite3_busy_timeout(db_, 5000);
  // Turning WAL on needs the file to itself for a moment, and SQLite answers "locked" at once
  // instead of waiting when another instance is opening or migrating the same file: wait here,
  // within the same five seconds.
  for (int attempt = 1;; ++attempt) {
    try {
      exec_plain("PRAGMA journal_mode=WAL");
      break;
    } catch (const UnavailableError&) {
      if (attempt == 100) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  exec_plain("PRAGMA foreign_keys=ON");
  exec_plain("PRAGMA synchronous=NORMAL");
}

SqliteDatabase::~SqliteDatabase() {
  idle_readers_.clear();
  statements_->clear();
  sqlite3_close(db_);
}

bool SqliteDatabase::in_own_transaction() const {
  return tx_owner_.load() == std::this_thread::get_id();
}

// An idle reader, a new one while there are fewer than the limit, or none: the caller then
// reads on the writer rather than waiting.
std::unique_ptr<SqliteDatabase::Reader> SqliteDatabase::take_reader() {
  {
    std::lock_guard lock(readers_mutex_);
    if (!idle_readers_.empty()) {
      auto reader = std::move(idle_readers_.back());
      idle_readers_.pop_back();
      return reader;
    }
    if (open_readers_ >= max_readers_) return nullptr;
    ++open_readers_;
  }
  auto reader = std::make_unique<Reader>();
  if (sqlite3_open_v2(path_.c_str(), &reader->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    std::lock_guard lock(readers_mutex_);
    --open_readers_;
    return nullptr;
  }
  sqlite3_busy_timeout(reader->db, 5000);
  return reader;
}

void SqliteDatabase::return_reader(std::unique_ptr<Reader> reader) {
  std::lock_guard lock(readers_mutex_);
  idle_readers_.push_back(std::move(reader));
}

void SqliteDatabase::exec_plain(const char* sql) {
  char* err = nullptr;
  if (int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err); rc != SQLITE_OK) {
    std::string text = std::string("SQLite: ") + sql + ": " + (err ? err : "unknown error");
    sqlite3_free(err);
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) throw UnavailableError(text);
    throw StorageError(text);
  }
}

void SqliteDatabase::read(std::string_view sql, const Params& params, const StatementUse& use) {
  if (max_readers_ > 0 && !in_own_transaction()) {
    if (auto taken = take_reader()) {
      struct Lease {
        SqliteDatabase& owner;
        std::unique_ptr<Reader> reader;
        ~Lease() { owner.return_reader(std::move(reader)); }
      } lease{*this, std::move(taken)};
      sqlite3* db = lease.reader->db;
      // A statement that writes (INSERT … RETURNING) belongs to the writer.
      sqlite3_stmt* stmt = lease.reader->statements.get(db, sql);
      if (stmt != nullptr && sqlite3_stmt_readonly(stmt)) {
        ResetAfterUse reset{stmt};
        bind_all(db, stmt, params);
        use(db, stmt);
        return;
      }
    }
  }
  run(sql, params, nullptr, use);
}

std::vector<Row> SqliteDatabase::query(std::string_view sql, const Params& params) {
  std::vector<Row> rows;
  read(sql, params, [&](sqlite3* db, sqlite3_stmt* stmt) { rows = copy_rows(db, stmt); });
  return rows;
}

void SqliteDatabase::for_each_row(std::string_view sql, const Params& params,
                                  const std::function<void(const RowView&)>& each) {
  read(sql, params, [&](sqlite3* db, sqlite3_stmt* stmt) {
    StatementRowView row(stmt);
    step_each(db, stmt, [&] { each(row); });
  });
}

std::int64_t SqliteDatabase::execute(std::string_view sql, const Params& params) {
  std::int64_t changes = 0;
  run(sql, params, &changes, [](sqlite3* db, sqlite3_stmt* stmt) { step_each(db, stmt, [] {}); });
  return changes;
}

void SqliteDatabase::run(std::string_view sql, const Params& params, std::int64_t* changes,
                         const StatementUse& use) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* stmt = statements_->get(db_, sql);
  if (stmt == nullptr) fail(db_, "prepare");
  ResetAfterUse reset{stmt};
  bind_all(db_, stmt, params);
  use(db_, stmt);
  if (changes) *changes = sqlite3_changes64(db_);
}

void SqliteDatabase::transaction(const std::function<void()>& work) {
  std::lock_guard lock(mutex_);
  if (depth_ > 0) {
    ++depth_;
    try {
      work();
    } catch (...) {
      --depth_;
      throw;
    }
    --depth_;
    return;
  }
  exec_plain("BEGIN IMMEDIATE");
  ++depth_;
  tx_owner_.store(std::this_thread::get_id());
  struct OwnerReset {
    std::atomic<std::thread::id>& owner;
    ~OwnerReset() { owner.store(std::thread::id{}); }
  } reset{tx_owner_};
  try {
    work();
  } catch (...) {
    --depth_;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    notices_.drop_held();
    throw;
  }
  --depth_;
  try {
    exec_plain("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    notices_.drop_held();
    throw;
  }
  notices_.deliver_held();
}

void SqliteDatabase::notify(const std::string& channel, const std::string& payload) {
  if (in_own_transaction()) {
    notices_.hold(channel, payload);
  } else {
    notices_.deliver(channel, payload);
  }
}

}  // namespace orvelle::storage
