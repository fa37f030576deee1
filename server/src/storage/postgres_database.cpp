#include "storage/postgres_database.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cctype>
#include <chrono>
#include <unordered_map>

#include "storage/postgres_listener.h"

namespace orvelle::storage {

namespace {

// The connection broke; whatever the statement was doing has no known outcome.
class LostConnection : public UnavailableError {
 public:
  using UnavailableError::UnavailableError;
};

// A serialization failure or deadlock: the transaction was rolled back and may run again.
class Conflict : public UnavailableError {
 public:
  using UnavailableError::UnavailableError;
};

constexpr int kTransactionAttempts = 4;
constexpr auto kPoolWait = std::chrono::seconds(10);
// Taken by every instance before it looks at or changes the schema.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7262524162)";

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// libpq's messages end in a newline and may span lines; the log wants one line each.
std::string one_line(const char* text) {
  std::string out = text ? text : "";
  for (auto& c : out)
    if (c == '\n' || c == '\t') c = ' ';
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool starts_with_word(std::string_view sql, std::string_view word) {
  std::size_t i = 0;
  while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
  if (sql.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (std::toupper(static_cast<unsigned char>(sql[i + k])) != word[k]) return false;
  }
  return i + word.size() == sql.size() ||
         !std::isalnum(static_cast<unsigned char>(sql[i + word.size()]));
}

// Only statements that read are repeated on a fresh connection after the first one broke.
bool only_reads(std::string_view sql) { return starts_with_word(sql, "SELECT"); }

// Row statements are prepared once per connection; schema statements run as they are.
bool preparable(std::string_view sql) {
  return starts_with_word(sql, "SELECT") || starts_with_word(sql, "INSERT") ||
         starts_with_word(sql, "UPDATE") || starts_with_word(sql, "DELETE");
}

// `?` placeholders become `$1`, `$2`…; quoted text and identifiers are left alone.
std::string numbered_placeholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  char quote = 0;
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      out += '$' + std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

struct PostgresDatabase::Connection {
  PGconn* conn = nullptr;
  std::unordered_map<std::string, std::string> prepared;  // SQL as written → statement name
  ~Connection() { PQfinish(conn); }

  bool healthy() const {
    if (PQstatus(conn) != CONNECTION_OK || PQtransactionStatus(conn) != PQTRANS_IDLE) return false;
    // An idle connection has nothing to read. Anything there is the server saying goodbye (it
    // shut down or restarted) or the end of the stream.
    pollfd fd{PQsocket(conn), POLLIN, 0};
    return ::poll(&fd, 1, 0) == 0;
  }

  [[noreturn]] void fail(const PGresult* result, const std::string& what) const {
    if (!result || PQstatus(conn) != CONNECTION_OK) {
      throw LostConnection("PostgreSQL connection lost during " + what + ": " +
                           one_line(PQerrorMessage(conn)));
    }
    const char* state_field = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    std::string state = state_field ? state_field : "";
    // The primary message only: details may quote the values of the row.
    std::string text = "PostgreSQL " + state + " during " + what + ": " + one_line(primary);
    if (state.rfind("23", 0) == 0) throw ConstraintError(text);
    if (state == "40001" || state == "40P01") throw Conflict(text);
    if (state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0) throw LostConnection(text);
    if (state.rfind("53", 0) == 0 || state == "55P03") throw UnavailableError(text);
    throw StorageError(text);
  }

  Result simple(const char* sql) {
    Result r(PQexec(conn, sql));
    if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) fail(r.get(), sql);
    return r;
  }

  std::vector<Row> run(std::string_view sql, const Params& params, std::int64_t* changes) {
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (const auto* v = std::get_if<std::int64_t>(&params[i])) {
        texts[i] = std::to_string(*v);
        values[i] = texts[i].c_str();
      } else if (const auto* s = std::get_if<std::string>(&params[i])) {
        values[i] = s->c_str();
      }
    }
    int count = static_cast<int>(params.size());
    Result r;
    if (preparable(sql)) {
      std::string key(sql);
      auto it = prepared.find(key);
      if (it == prepared.end()) {
        std::string name = "s" + std::to_string(prepared.size() + 1);
        Result p(PQprepare(conn, name.c_str(), numbered_placeholders(sql).c_str(), 0, nullptr));
        if (!p || PQresultStatus(p.get()) != PGRES_COMMAND_OK) fail(p.get(), "prepare");
        it = prepared.emplace(std::move(key), std::move(name)).first;
      }
      r.reset(PQexecPrepared(conn, it->second.c_str(), count, values.data(), nullptr, nullptr, 0));
    } else {
      r.reset(PQexecParams(conn, numbered_placeholders(sql).c_str(), count, nullptr, values.data(),
                           nullptr, nullptr, 0));
    }
    auto status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) fail(r.get(), "statement");

    std::vector<Row> rows;
    int n_rows = PQntuples(r.get());
    int n_cols = PQnfields(r.get());
    rows.reserve(static_cast<std::size_t>(n_rows));
    for (int row = 0; row < n_rows; ++row) {
      std::vector<Value> out;
      out.reserve(static_cast<std::size_t>(n_cols));
      for (int col = 0; col < n_cols; ++col) {
        if (PQgetisnull(r.get(), row, col)) {
          out.emplace_back(nullptr);
          continue;
        }
        std::string text(PQgetvalue(r.get(), row, col),
                         static_cast<std::size_t>(PQgetlength(r.get(), row, col)));
        switch (PQftype(r.get(), col)) {
          case 20:    // int8
          case 21:    // int2
          case 23:    // int4
          case 1700:  // numeric: SUM of integers
            out.emplace_back(static_cast<std::int64_t>(std::stoll(text)));
            break;
          case 16:  // bool
            out.emplace_back(std::int64_t{text == "t" ? 1 : 0});
            break;
          default:
            out.emplace_back(std::move(text));
        }
      }
      rows.emplace_back(std::move(out));
    }
    if (changes) {
      const char* tuples = PQcmdTuples(r.get());
      *changes = tuples && *tuples ? std::stoll(tuples) : 0;
    }
    return rows;
  }
};

namespace {

// The transaction this thread is inside, per database (a thread may serve two databases).
struct ActiveTransaction {
  const PostgresDatabase* owner;
  PostgresDatabase::Connection* connection;
  ActiveTransaction* outer;
};
thread_local ActiveTransaction* t_active = nullptr;

PostgresDatabase::Connection* active_connection(const PostgresDatabase* db) {
  for (auto* t = t_active; t; t = t->outer)
    if (t->owner == db) return t->connection;
  return nullptr;
}

}  // namespace

// A connection borrowed from the pool; it goes back on destruction unless it broke.
class PostgresDatabase::Lease {
 public:
  explicit Lease(PostgresDatabase& db) : db_(db), connection_(db.acquire()) {}
  ~Lease() { db_.release(std::move(connection_)); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Connection& operator*() { return *connection_; }
  Connection* operator->() { return connection_.get(); }

 private:
  PostgresDatabase& db_;
  std::unique_ptr<Connection> connection_;
};

bool is_postgres_url(std::string_view location) {
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

PostgresDatabase::PostgresDatabase(std::string url, int pool_size)
    : url_(std::move(url)), pool_size_(pool_size < 1 ? 1 : pool_size) {
  // Fail at start, with the server's reason, rather than at the first request.
  release(connect());
}

PostgresDatabase::~PostgresDatabase() = default;

std::unique_ptr<PostgresDatabase::Connection> PostgresDatabase::connect() {
  auto c = std::make_unique<Connection>();
  // The URL comes after the defaults so that anything it names wins.
  const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {"5", "orvelle-vault-service", url_.c_str(), nullptr};
  c->conn = PQconnectdbParams(keywords, values, 1);
  if (!c->conn) throw UnavailableError("PostgreSQL: out of memory while connecting");
  if (PQstatus(c->conn) != CONNECTION_OK) {
    throw UnavailableError("Could not connect to PostgreSQL: " + one_line(PQerrorMessage(c->conn)));
  }
  PQsetNoticeProcessor(
      c->conn, [](void*, const char*) {}, nullptr);
  return c;
}

std::unique_ptr<PostgresDatabase::Connection> PostgresDatabase::acquire() {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      if (c->healthy()) return c;
      --open_;  // broken while it waited: dropped here, a fresh one is opened below
    }
    if (open_ < pool_size_) {
      ++open_;
      lock.unlock();
      try {
        return connect();
      } catch (...) {
        lock.lock();
        --open_;
        returned_.notify_one();
        throw;
      }
    }
    if (!returned_.wait_for(lock, kPoolWait,
                            [&] { return !idle_.empty() || open_ < pool_size_; })) {
      throw UnavailableError("No PostgreSQL connection became free in time.");
    }
  }
}

void PostgresDatabase::release(std::unique_ptr<Connection> connection) {
  if (!connection) return;
  bool keep = PQstatus(connection->conn) == CONNECTION_OK &&
              PQtransactionStatus(connection->conn) == PQTRANS_IDLE;
  std::lock_guard lock(mutex_);
  if (keep)
    idle_.push_back(std::move(connection));
  else
    --open_;
  returned_.notify_one();
}

std::vector<Row> PostgresDatabase::query(std::string_view sql, const Params& params) {
  return run(sql, params, nullptr);
}

std::int64_t PostgresDatabase::execute(std::string_view sql, const Params& params) {
  std::int64_t changes = 0;
  run(sql, params, &changes);
  return changes;
}

std::vector<Row> PostgresDatabase::run(std::string_view sql, const Params& params,
                                       std::int64_t* changes) {
  if (auto* connection = active_connection(this)) return connection->run(sql, params, changes);
  for (int attempt = 1;; ++attempt) {
    Lease lease(*this);
    try {
      return lease->run(sql, params, changes);
    } catch (const LostConnection&) {
      // A read may simply be asked again; a write may or may not have happened, and says so.
      if (attempt == 1 && only_reads(sql)) continue;
      throw;
    }
  }
}

void PostgresDatabase::transaction(const std::function<void()>& work) {
  if (active_connection(this)) {
    work();
    return;
  }
  for (int attempt = 1;; ++attempt) {
    Lease lease(*this);
    try {
      lease->simple("BEGIN");
    } catch (const LostConnection&) {
      if (attempt == 1) continue;  // nothing was done yet
      throw;
    }
    ActiveTransaction frame{this, &*lease, t_active};
    t_active = &frame;
    auto rollback = [&] {
      t_active = frame.outer;
      if (PQstatus(lease->conn) == CONNECTION_OK) Result(PQexec(lease->conn, "ROLLBACK"));
    };
    try {
      work();
    } catch (const Conflict&) {
      rollback();
      if (attempt < kTransactionAttempts) continue;
      throw;
    } catch (...) {
      rollback();
      throw;
    }
    t_active = frame.outer;
    Result r(PQexec(lease->conn, "COMMIT"));
    if (!r || PQstatus(lease->conn) != CONNECTION_OK) {
      throw LostConnection("PostgreSQL connection lost during COMMIT: the outcome is unknown");
    }
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
      try {
        lease->fail(r.get(), "COMMIT");
      } catch (const Conflict&) {
        if (attempt < kTransactionAttempts) continue;
        throw;
      }
    }
    // A statement that failed inside `work` and was caught there leaves the transaction
    // aborted; its COMMIT then rolls back, which must not pass for success.
    if (std::string_view(PQcmdStatus(r.get())) != "COMMIT") {
      throw StorageError("PostgreSQL rolled the transaction back after a failed statement");
    }
    return;
  }
}

void PostgresDatabase::lock_schema() {
  if (!active_connection(this)) throw StorageError("lock_schema needs a transaction");
  run(kSchemaLock, {}, nullptr);
}

void PostgresDatabase::notify(const std::string& channel, const std::string& payload) {
  run("SELECT pg_notify(?, ?)", {channel, payload}, nullptr);
}

std::unique_ptr<Database::Listening> PostgresDatabase::listen(
    const std::string& channel, std::function<void(const std::string&)> on_notice) {
  return listen_postgres(url_, channel, std::move(on_notice));
}

}  // namespace orvelle::storage
