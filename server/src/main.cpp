// orvelle-vault-service: serves the vault API and the local website, or creates an account or
// an organization awaiting its owner.
#include <malloc.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "crypto/crypto.h"
#include "http/http_server.h"
#include "service/service.h"
#include "storage/open_database.h"
#include "storage/postgres_database.h"
#include "util/options.h"

namespace {

std::string url_host(const std::string& address) {
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

// The database as the log may show it: a password in a URL is left out.
std::string loggable_location(const std::string& location) {
  if (!orvelle::storage::is_postgres_url(location)) return location;
  auto start = location.find("://") + 3;
  auto at = location.find('@', start);
  auto slash = location.find('/', start);
  if (at == std::string::npos || (slash != std::string::npos && at > slash)) return location;
  auto colon = location.find(':', start);
  if (colon == std::string::npos || colon > at) return location;
  return location.substr(0, colon) + location.substr(at);
}

void prepare_paths(orvelle::Options& o) {
  namespace fs = std::filesystem;
  if (o.db_path.empty()) {
    // The URL may carry a password, which has no place on a command line.
    if (const char* url = std::getenv("ORVELLE_DATABASE_URL"); url && *url) o.db_path = url;
  }
  if (o.db_path.empty()) o.db_path = orvelle::default_data_dir() + "/vault.sqlite3";
  fs::path dir = orvelle::storage::is_postgres_url(o.db_path)
                     ? fs::path(orvelle::default_data_dir())
                     : fs::absolute(o.db_path).parent_path();
  if (!fs::exists(dir)) {
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
  }
  if (!o.outbox_given) o.config.outbox_path = (dir / "outbox.txt").string();
}

// Reads one line from standard input; at a terminal, asks for it without echoing it.
std::string read_password() {
  std::string password;
  termios saved{};
  bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    std::cerr << "Master password: " << std::flush;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::getline(std::cin, password);
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
  }
  return password;
}

int create_account(orvelle::Options& o) {
  std::string password = read_password();
  while (!password.empty() && (password.back() == '\r' || password.back() == '\n'))
    password.pop_back();
  if (password.empty()) {
    std::cerr << "No master password was given on standard input.\n";
    return 2;
  }
  auto db = orvelle::storage::open_database(o.db_path, 1);
  orvelle::Clock clock;
  orvelle::Service service(*db, clock, o.config);
  try {
    service.create_account_with_password(o.email, password, o.verified);
  } catch (const orvelle::http::ApiError& e) {
    orvelle::crypto::wipe(password);
    std::cerr << e.what() << "\n";
    return 1;
  }
  orvelle::crypto::wipe(password);
  std::cout << "Account created for " << o.email << ".\n";
  if (!o.verified) {
    std::cout << "Its verification link was written to " << o.config.outbox_path << ".\n";
  }
  return 0;
}

// The organization is pending: its owner finishes setting it up from the client, where its keys
// are made. The service never sees them.
int create_organization(orvelle::Options& o) {
  auto db = orvelle::storage::open_database(o.db_path, 1);
  orvelle::Clock clock;
  orvelle::Service service(*db, clock, o.config);
  std::string id;
  try {
    id = service.create_pending_organization(o.organization_name, o.owner_email);
  } catch (const orvelle::http::ApiError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cout << id << "\n";
  std::cerr << "Organization created. " << o.owner_email
            << " finishes setting it up under Team in Orvelle.\n";
  return 0;
}

// An item list answer is about a megabyte per thousand items. By default glibc gives a block of
// that size its own mapping, or trims it from a thread's heap once freed, so every list wrote
// into fresh pages and paid a page fault per 4 KiB (about a seventh of the service's CPU under
// concurrent lists). Freed blocks up to these sizes now stay in the heap for the next answer.
void keep_large_blocks_for_reuse() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

int serve(orvelle::Options& o) {
  keep_large_blocks_for_reuse();
  auto db = orvelle::storage::open_database(o.db_path, o.db_pool);
  orvelle::Clock clock;
  std::unique_ptr<orvelle::Service> service;
  orvelle::http::HttpServer server(
      [&service](orvelle::http::Request& r) { return service->handle(r); }, o.limits);
  unsigned short port = server.bind(o.listen_address, o.listen_port);
  std::string base = "http://" + url_host(o.listen_address) + ":" + std::to_string(port);
  if (!o.public_url_given) o.config.public_url = base;
  service = std::make_unique<orvelle::Service>(*db, clock, o.config);
  server.run();
  std::cout << "listening on " << base << std::endl;
  std::cerr << "database " << loggable_location(o.db_path) << "; sign-up page " << base
            << "/signup; mail outbox " << o.config.outbox_path << "\n";
  server.wait_for_signal();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  orvelle::Options options;
  try {
    options = orvelle::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& e) {
    std::cerr << e.what() << "\n\n" << orvelle::usage();
    return 2;
  }
  if (options.mode == orvelle::Options::Mode::help) {
    std::cout << orvelle::usage();
    return 0;
  }
  try {
    orvelle::crypto::initialize();
    prepare_paths(options);
    switch (options.mode) {
      case orvelle::Options::Mode::create_account:
        return create_account(options);
      case orvelle::Options::Mode::create_organization:
        return create_organization(options);
      default:
        return serve(options);
    }
  } catch (const std::exception& e) {
    std::cerr << "orvelle-vault-service: " << e.what() << "\n";
    return 1;
  }
}
