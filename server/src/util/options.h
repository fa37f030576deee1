// Command-line options of orvelle-vault-service.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "http/http_server.h"
#include "service/config.h"

namespace orvelle {

struct Options {
  enum class Mode { serve, create_account, create_organization, help } mode = Mode::serve;
  std::string listen_address = "127.0.0.1";
  unsigned short listen_port = 8787;
  // A SQLite file path or a postgresql:// URL; empty: $ORVELLE_DATABASE_URL, else the SQLite
  // file under the user's data directory.
  std::string db_path;
  int db_pool = 8;  // PostgreSQL connections per instance
  ServiceConfig config;
  bool public_url_given = false;
  bool outbox_given = false;
  http::ServerLimits limits;
  // create-account
  std::string email;
  bool password_stdin = false;
  bool verified = false;
  // create-organization: a pending organization that the owner sets up from the client
  std::string organization_name;
  std::string owner_email;
};

// Throws std::invalid_argument with a message for the user when the arguments are wrong.
Options parse_options(const std::vector<std::string>& args);
std::string usage();
// "${XDG_DATA_HOME:-$HOME/.local/share}/orvelle-vault-service".
std::string default_data_dir();

}  // namespace orvelle
