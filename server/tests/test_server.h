// A real service on an ephemeral loopback port with a throwaway database, and a small HTTP
// client to talk to it. Costs are lowered (Argon2id, PBKDF2 minimum) to keep tests fast.
//
// The engine under test is SQLite, or PostgreSQL when ORVELLE_TEST_ENGINE=postgresql: then each
// TestDatabase is a fresh database, created in the cluster that ORVELLE_TEST_POSTGRES_URL names
// (scripts/with-postgres.sh starts one) and dropped afterwards.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http/http_server.h"
#include "service/config.h"
#include "service/service.h"
#include "storage/database.h"
#include "util/clock.h"

namespace orvelle::testing {

struct Reply {
  unsigned status = 0;
  std::string body;
  std::string content_type;
  nlohmann::json json;  // discarded when the body is not JSON

  // The body with its keys in the order the service sent them.
  nlohmann::ordered_json ordered() const {
    return nlohmann::ordered_json::parse(body, nullptr, false);
  }
  std::string message() const {
    return json.is_object() && json.contains("message") ? json["message"].get<std::string>() : "";
  }
};

// One HTTP request to a service on a loopback port.
Reply http_request(unsigned short port, const std::string& method, const std::string& target,
                   const std::optional<std::string>& body = std::nullopt,
                   const std::string& token = "",
                   const std::map<std::string, std::string>& headers = {});

// The authentication key used by test accounts: 32 bytes as base64, derived from a label.
std::string auth_key_for(const std::string& label);

// True when the tests run against PostgreSQL.
bool testing_postgres();

class TestDatabase {
 public:
  // A fresh database on the engine under test.
  TestDatabase();
  // A fresh database in the PostgreSQL cluster whose `postgres` database `admin_url` names.
  explicit TestDatabase(const std::string& admin_url);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  bool postgres() const { return !admin_url_.empty(); }
  // The SQLite file or the postgresql:// URL, as --db takes it.
  const std::string& location() const { return location_; }
  // A scratch directory that lives as long as the database (outbox and the like).
  const std::string& dir() const { return dir_; }
  // A new connection (pool) of its own, as another service instance would have.
  std::unique_ptr<storage::Database> open(int pool_size = 4) const;
  // Every byte the database keeps: the SQLite files as they are on disk, or every PostgreSQL
  // row as text.
  std::string stored_text() const;

 private:
  std::string dir_;
  std::string admin_url_;
  std::string name_;
  std::string location_;
};

class TestServer {
 public:
  explicit TestServer(const std::function<void(ServiceConfig&)>& tweak = {},
                      http::ServerLimits limits = {});
  // Another service instance on `database`, which other instances may share.
  explicit TestServer(std::shared_ptr<TestDatabase> database,
                      const std::function<void(ServiceConfig&)>& tweak = {},
                      http::ServerLimits limits = {});
  ~TestServer();

  Reply request(const std::string& method, const std::string& target,
                const std::optional<std::string>& body = std::nullopt,
                const std::string& token = "",
                const std::map<std::string, std::string>& headers = {});
  Reply get(const std::string& target, const std::string& token = "") {
    return request("GET", target, std::nullopt, token);
  }
  Reply post(const std::string& target, const nlohmann::json& body, const std::string& token = "") {
    return request("POST", target, body.dump(), token);
  }
  Reply put(const std::string& target, const nlohmann::json& body, const std::string& token = "") {
    return request("PUT", target, body.dump(), token);
  }
  Reply del(const std::string& target, const std::string& token = "") {
    return request("DELETE", target, std::nullopt, token);
  }
  // Sends raw bytes and answers the raw response text (for malformed or oversized requests).
  std::string raw(const std::string& bytes);

  // Registers a verified account whose authentication key is auth_key_for(email).
  void add_account(const std::string& email, bool verified = true);
  // Registers (verified) and signs in; answers the bearer token.
  std::string sign_up(const std::string& email);
  std::string login(const std::string& email, const std::string& user_agent = "");

  // Creates an item and answers its record.
  nlohmann::json create_item(const std::string& token, const std::string& type = "login");

  std::string outbox_path() const { return database_->dir() + "/outbox.txt"; }
  std::string dir() const { return database_->dir(); }
  std::string outbox() const;
  unsigned short port() const { return port_; }
  Clock& clock() { return clock_; }
  storage::Database& db() { return *db_; }
  const std::shared_ptr<TestDatabase>& database() const { return database_; }
  Service& service() { return *service_; }
  const ServiceConfig& config() const { return config_; }

 private:
  std::shared_ptr<TestDatabase> database_;
  Clock clock_;
  ServiceConfig config_;
  std::unique_ptr<storage::Database> db_;
  std::unique_ptr<Service> service_;
  std::unique_ptr<http::HttpServer> server_;
  unsigned short port_ = 0;
};

// Every verification token in outbox text, oldest first.
std::vector<std::string> verification_tokens(const std::string& outbox);

// A sealed value shaped like the client's: base64 ciphertext and a 12-byte IV.
nlohmann::json sealed(const std::string& plaintext_label);

}  // namespace orvelle::testing
