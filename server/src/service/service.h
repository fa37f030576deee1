// The vault service as a library: storage, routes and handlers behind one `handle` call.
// main() and the tests put an HttpServer in front of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "http/request.h"
#include "http/response.h"
#include "http/router.h"
#include "service/config.h"
#include "storage/database.h"
#include "util/clock.h"

namespace orvelle {

class Service {
 public:
  // Migrates the schema of `db` to the newest version before serving.
  Service(storage::Database& db, Clock& clock, ServiceConfig config);
  ~Service();

  http::Response handle(http::Request& request);
  // Every method and path pattern the service answers.
  std::vector<http::Router::Entry> routes() const;

  // Derives the keys from the master password exactly as the client does (PBKDF2-HMAC-SHA-256
  // over a fresh random salt text, 64 bytes, the last 32 as the authentication key) and
  // registers the account. Unverified accounts get a verification link in the outbox.
  // Throws http::ApiError with a user-facing message when the account cannot be created.
  std::string create_account_with_password(const std::string& email, const std::string& password,
                                           bool verified, std::uint32_t iterations = 600000);

  // An organization named `name` that waits for the account of `owner_email` to set it up (make
  // its keys) from the client. Answers its id; throws http::ApiError when the name is not
  // acceptable or no account uses the address.
  std::string create_pending_organization(const std::string& name, const std::string& owner_email);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvelle
