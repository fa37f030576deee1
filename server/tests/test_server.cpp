/*
 * Builds the harness that tests drive the service through. TestDatabase makes a scratch directory
 * and either a SQLite file path inside it or a freshly created PostgreSQL database. TestServer
 * opens that database, binds an HttpServer to a loopback port chosen by the OS and routes each
 * request to a Service. http_request and raw reach the service over real sockets. Keys and sealed
 * values are derived deterministically from labels so that tests can recompute them. The
 * constructor order matters: the port is bound before the public URL is built and the Service is
 * created, and teardown stops the server before the service and the connection are released.
 */
#include "test_server.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "crypto/crypto.h"
#include "storage/open_database.h"
#include "storage/postgres_database.h"

namespace orvelle::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

// The same label always gives the same 32-byte SHA-256 digest, so a test can recompute a key from
// the email instead of storing it.
std::string auth_key_for(const std::string& label) {
  return crypto::base64_encode(crypto::sha256("auth key of " + label));
}

// The ciphertext is the label as readable text followed by 16 filler bytes. The IV is the first 12
// bytes of the label's SHA-256, so equal labels give equal IVs.
nlohmann::json sealed(const std::string& label) {
  return {{"ciphertext", crypto::base64_encode("sealed:" + label + std::string(16, 't'))},
          {"iv", crypto::base64_encode(crypto::sha256(label).substr(0, 12))}};
}

bool testing_postgres() {
  const char* engine = std::getenv("ORVELLE_TEST_ENGINE");
  // An unset variable or any other value selects SQLite.
  return engine && std::string_view(engine) == "postgresql";
}

namespace {

std::string scratch_dir() {
  char tmpl[] = "/tmp/orvelle-service-test-XXXXXX";
  // mkdtemp overwrites the XXXXXX in tmpl in place, so tmpl itself becomes the unique directory
  // path.
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

std::string cluster_url() {
  const char* url = std::getenv("ORVELLE_TEST_POSTGRES_URL");
  // An empty value is treated the same as an unset one.
  if (!url || !*url) {
    throw std::runtime_error(
        "ORVELLE_TEST_POSTGRES_URL is not set: run the PostgreSQL tests through "
        "scripts/with-postgres.sh");
  }
  return url;
}

// The same URL with another database name in its path.
std::string with_database(const std::string& url, const std::string& name) {
  auto query = url.find('?');
  auto path = url.rfind('/', query == std::string::npos ? url.size() : query);
  return url.substr(0, path + 1) + name + (query == std::string::npos ? "" : url.substr(query));
}

}  // namespace

// An empty admin URL selects SQLite in the constructor below.
TestDatabase::TestDatabase() : TestDatabase(testing_postgres() ? cluster_url() : std::string()) {}

TestDatabase::TestDatabase(const std::string& admin_url) : dir_(scratch_dir()) {
  // Crypto is initialized before random_bytes is used to make the database name.
  crypto::initialize();
  if (admin_url.empty()) {
    // For SQLite, admin_url_ stays empty, so postgres() answers false for this database.
    location_ = dir_ + "/vault.sqlite3";
    return;
  }
  admin_url_ = admin_url;
  // Made of hex digits only, so it may stand in the statement text.
  name_ = "orvelle_test_" + crypto::to_hex(crypto::random_bytes(8));
  // This connection to the admin database, with a pool of one, exists only for this statement.
  storage::PostgresDatabase(admin_url_, 1).execute("CREATE DATABASE " + name_);
  location_ = with_database(admin_url_, name_);
}

TestDatabase::~TestDatabase() {
  // A destructor must not throw, so a failed drop is only reported. WITH (FORCE) ends connections
  // that other instances still hold to the database.
  if (postgres()) {
    try {
      storage::PostgresDatabase(admin_url_, 1)
          .execute("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception& e) {
      std::cerr << "could not drop test database " << name_ << ": " << e.what() << "\n";
    }
  }
  std::error_code ignored;
  // The error_code overload keeps a missing or half-removed directory from throwing.
  std::filesystem::remove_all(dir_, ignored);
}

std::unique_ptr<storage::Database> TestDatabase::open(int pool_size) const {
  return storage::open_database(location_, pool_size);
}

std::string TestDatabase::stored_text() const {
  std::string out;
  if (!postgres()) {
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      // rfind(prefix, 0) == 0 is a starts-with test. It also admits SQLite's -wal and -shm
      // companion files, which can hold rows not yet written into the main file.
      if (entry.path().filename().string().rfind("vault.sqlite3", 0) != 0) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      out += s.str();
    }
    return out;
  }
  // For PostgreSQL, every row of every public base table is cast to text as a whole row value.
  // Table names come from the catalog and are double-quoted as identifiers.
  auto db = open(1);
  for (const auto& table :
       db->query("SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' "
                 "AND table_type = 'BASE TABLE'")) {
    for (const auto& row : db->query("SELECT CAST(t AS TEXT) FROM \"" + table.text(0) + "\" t")) {
      out += row.text(0) + "\n";
    }
  }
  return out;
}

TestServer::TestServer(const std::function<void(ServiceConfig&)>& tweak, http::ServerLimits limits)
    : TestServer(std::make_shared<TestDatabase>(), tweak, limits) {}

TestServer::TestServer(std::shared_ptr<TestDatabase> database,
                       const std::function<void(ServiceConfig&)>& tweak, http::ServerLimits limits)
    : database_(std::move(database)) {
  crypto::initialize();
  config_.min_kdf_iterations = 1000;
  config_.hash_cost = crypto::HashCost::minimal();
  // Tests move the clock by months; the idle limit of sessions is tested where it is set low.
  config_.session_idle_days = 3650;
  config_.outbox_path = outbox_path();
  // tweak runs after the defaults, so it can override them. public_url is assigned after it, so
  // any value tweak sets there is replaced.
  if (tweak) tweak(config_);
  // Two threads are forced regardless of the limits passed in.
  limits.threads = 2;
  db_ = database_->open();
  server_ = std::make_unique<http::HttpServer>(
      [this](http::Request& r) { return service_->handle(r); }, limits);
  // Port 0 lets the OS pick a free port, and bind answers the port it chose.
  port_ = server_->bind("127.0.0.1", 0);
  config_.public_url = "http://127.0.0.1:" + std::to_string(port_);
  service_ = std::make_unique<Service>(*db_, clock_, config_);
  server_->run();
}

TestServer::~TestServer() {
  // Stopping first keeps handlers from running while service_ is destroyed and then db_, which the
  // service uses.
  server_->stop();
  server_.reset();
  service_.reset();
  db_.reset();
}

Reply TestServer::request(const std::string& method, const std::string& target,
                          const std::optional<std::string>& body, const std::string& token,
                          const std::map<std::string, std::string>& headers) {
  return http_request(port_, method, target, body, token, headers);
}

Reply http_request(unsigned short port, const std::string& method, const std::string& target,
                   const std::optional<std::string>& body, const std::string& token,
                   const std::map<std::string, std::string>& headers) {
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  // Each call opens a fresh connection; connections are never reused.
  stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  // 11 selects HTTP/1.1.
  bhttp::request<bhttp::string_body> req(bhttp::string_to_verb(method), target, 11);
  req.set(bhttp::field::host, "127.0.0.1");
  req.set(bhttp::field::accept, "application/json");
  if (body) {
    req.set(bhttp::field::content_type, "application/json");
    req.body() = *body;
  }
  if (!token.empty()) req.set(bhttp::field::authorization, "Bearer " + token);
  // Extra headers are applied last, so they replace the Host, Accept or Authorization values set
  // above.
  for (const auto& [name, value] : headers) req.set(name, value);
  // Sets Content-Length from the body, or for an empty body when there is none.
  req.prepare_payload();
  bhttp::write(stream, req);
  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  // Allows response bodies of up to 64 MiB.
  parser.body_limit(64 * 1024 * 1024);
  bhttp::read(stream, buffer, parser);
  auto& res = parser.get();
  Reply reply;
  reply.status = res.result_int();
  reply.body = res.body();
  reply.content_type = std::string(res[bhttp::field::content_type]);
  // Parsing without exceptions: a body that is not JSON leaves a discarded value instead of
  // throwing.
  reply.json = nlohmann::json::parse(reply.body, nullptr, false);
  beast::error_code ignored;
  // Shutdown errors are ignored because the server may already have closed its side.
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  return reply;
}

std::string TestServer::raw(const std::string& bytes) {
  asio::io_context ioc;
  asio::ip::tcp::socket socket(ioc);
  socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
  boost::system::error_code ec;
  // A failed write is not checked, and reading still happens, so a response the server sends
  // before closing early is still captured.
  asio::write(socket, asio::buffer(bytes), ec);
  std::string out;
  char buf[4096];
  for (;;) {
    // Reading stops only on an error, usually end of file when the server closes. The bytes from
    // the last read are appended before checking, so this blocks for as long as the server keeps
    // the connection open.
    std::size_t n = socket.read_some(asio::buffer(buf), ec);
    out.append(buf, n);
    if (ec) break;
  }
  return out;
}

void TestServer::add_account(const std::string& email, bool verified) {
  auto reply = post("/api/auth/register", {{"email", email},
                                           {"salt", "salt of " + email},
                                           {"kdf_iterations", 600000},
                                           {"auth_key_hash", auth_key_for(email)}});
  // Inside a void helper, ASSERT only returns from this function. The test goes on with a fatal
  // failure recorded.
  ASSERT_EQ(reply.status, 201u) << reply.body;
  if (verified) {
    // This marks the account verified directly in the database, using the email the service
    // returned rather than the argument.
    db_->execute("UPDATE users SET email_verified = 1 WHERE email = ?",
                 {reply.json["data"]["email"].get<std::string>()});
  }
}

std::string TestServer::sign_up(const std::string& email) {
  add_account(email);
  return login(email);
}

std::string TestServer::login(const std::string& email, const std::string& user_agent) {
  std::map<std::string, std::string> headers;
  if (!user_agent.empty()) headers["User-Agent"] = user_agent;
  auto reply = request(
      "POST", "/api/auth/login",
      nlohmann::json{{"email", email}, {"auth_key_hash", auth_key_for(email)}}.dump(), "", headers);
  EXPECT_EQ(reply.status, 200u) << reply.body;
  // A missing token field gives an empty string, for example after a refused login.
  return reply.json.value("token", "");
}

nlohmann::json TestServer::create_item(const std::string& token, const std::string& type) {
  // std::rand is never seeded here, so the labels differ between items but repeat from run to run.
  auto body = sealed("item " + std::to_string(std::rand()));
  body["type"] = type;
  auto reply = post("/api/vault/items", body, token);
  EXPECT_EQ(reply.status, 201u) << reply.body;
  return reply.json["data"];
}

std::vector<std::string> verification_tokens(const std::string& outbox) {
  std::vector<std::string> tokens;
  const std::string marker = "/verify?token=";
  // Each search resumes one character past the previous match, so every occurrence is found in
  // text order.
  for (auto at = outbox.find(marker); at != std::string::npos; at = outbox.find(marker, at + 1)) {
    // Exactly 64 characters are taken; a shorter remaining tail gives a shorter token.
    tokens.push_back(outbox.substr(at + marker.size(), 64));
  }
  return tokens;
}

std::string TestServer::outbox() const {
  // If the outbox file is missing, the stream fails to open and the result is an empty string.
  std::ifstream in(outbox_path());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace orvelle::testing
