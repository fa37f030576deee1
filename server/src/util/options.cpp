/*
 * Turns command-line arguments into Options, and supplies the usage text and the default data
 * directory. parse_options takes the mode from an optional leading subcommand, then walks the
 * flags. It accepts each flag only in the modes it belongs to and checks numbers and addresses as
 * it goes. Unknown or misplaced flags throw std::invalid_argument with a message for the user.
 * After the loop it checks the flags each subcommand requires.
 */
#include "util/options.h"

#include <cstdlib>
#include <stdexcept>

namespace orvelle {

namespace {

// Accepts only when stoll consumed the whole text and the value lies within [min, max]. "12x"
// stops after two characters and is refused. So is text stoll cannot parse, because its exception
// leaves `used` at 0. Leading whitespace and a plus sign pass, as stoll allows them.
long long number(const std::string& flag, const std::string& text, long long min, long long max) {
  std::size_t used = 0;
  long long v = 0;
  try {
    v = std::stoll(text, &used);
  } catch (...) {
    used = 0;
  }
  if (used != text.size() || text.empty() || v < min || v > max) {
    throw std::invalid_argument(flag + " needs a whole number from " + std::to_string(min) +
                                " to " + std::to_string(max) + ".");
  }
  return v;
}

}  // namespace

std::string usage() {
  return "Usage:\n"
         "  orvelle-vault-service [--listen 127.0.0.1:8787] [--db PATH] [options]\n"
         "  orvelle-vault-service create-account --email E --password-stdin [--verified] [--db "
         "PATH]\n"
         "  orvelle-vault-service create-organization --name N --owner-email E [--db PATH]\n"
         "\n"
         "Options:\n"
         "  --listen ADDR:PORT            address to serve on (loopback by default; port 0 picks "
         "one)\n"
         "  --db PATH|URL                 SQLite file, or postgresql://user@host:port/dbname;\n"
         "                                created or migrated on start (default: "
         "$ORVELLE_DATABASE_URL,\n"
         "                                else "
         "$XDG_DATA_HOME/orvelle-vault-service/vault.sqlite3)\n"
         "  --db-pool N                   PostgreSQL connections per instance (default 8)\n"
         "  --public-url URL              origin used in links (default: http://ADDR:PORT)\n"
         "  --outbox PATH                 where verification mail is written (default: beside the "
         "db)\n"
         "  --breach-file PATH            SHA-1 list for /breach/range (default: the shipped "
         "list)\n"
         "  --breach-delay-ms N           test only: wait N ms before each breach-range answer\n"
         "  --min-kdf-iterations N        lowest PBKDF2 count accepted (default 600000)\n"
         "  --archive-retention-days N    archived items move to the trash after N days (default "
         "30)\n"
         "  --trash-retention-days N      trashed items are deleted after N days (default 30)\n"
         "  --session-idle-days N         sessions end after N days without use (default 30)\n"
         "  --passkey-rp-id HOST          relying party ID of passkeys (default: host of "
         "--public-url)\n"
         "  --passkey-origin ORIGIN       page origin passkeys may be registered from; repeat for "
         "more\n"
         "                                (default: the origin of --public-url)\n"
         "  --threads N                   HTTP worker threads (default 4)\n"
         "  --max-body-bytes N            largest request body accepted (default 8388608)\n"
         "  --insecure-fast-hashing       cheapest Argon2id cost; for tests only\n"
         "  --insecure-test-clock         POST /api/testing/clock moves time; tests only\n";
}

std::string default_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  // An empty variable counts as unset; with neither XDG_DATA_HOME nor HOME set, the directory goes
  // under the current one.
  if (xdg && *xdg)
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = std::string(home) + "/.local/share";
  else
    base = ".";
  return base + "/orvelle-vault-service";
}

Options parse_options(const std::vector<std::string>& args) {
  Options o;
  std::size_t i = 0;
  if (!args.empty() && args[0] == "create-account") {
    o.mode = Options::Mode::create_account;
    i = 1;
  } else if (!args.empty() && args[0] == "create-organization") {
    o.mode = Options::Mode::create_organization;
    i = 1;
  }
  bool organizing = o.mode == Options::Mode::create_organization;
  // Consumes the next argument and moves `i` past it, so the loop's own increment lands on the
  // following flag; a flag in last position throws.
  auto value = [&](const std::string& flag) -> std::string {
    if (i + 1 >= args.size()) throw std::invalid_argument(flag + " needs a value.");
    return args[++i];
  };
  // Computed once the subcommand is known: serve-only flags given to a subcommand fall through to
  // the unknown-option error.
  bool serving = o.mode == Options::Mode::serve;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Help returns at once, so the required-flag checks below never run for it.
    if (a == "--help" || a == "-h") {
      o.mode = Options::Mode::help;
      return o;
    } else if (a == "--db") {
      o.db_path = value(a);
    } else if (a == "--db-pool") {
      o.db_pool = static_cast<int>(number(a, value(a), 1, 1000));
    } else if (serving && a == "--listen") {
      std::string v = value(a);
      // The last colon splits address from port, so "[::1]:8787" gives "[::1]" and 8787, and the
      // brackets are then stripped to "::1". A leading colon means an empty address and is
      // refused; port 0 is allowed.
      auto colon = v.rfind(':');
      if (colon == std::string::npos || colon == 0) {
        throw std::invalid_argument("--listen needs ADDRESS:PORT, for example 127.0.0.1:8787.");
      }
      o.listen_address = v.substr(0, colon);
      if (o.listen_address.size() > 2 && o.listen_address.front() == '[' &&
          o.listen_address.back() == ']') {
        o.listen_address = o.listen_address.substr(1, o.listen_address.size() - 2);
      }
      o.listen_port = static_cast<unsigned short>(number(a, v.substr(colon + 1), 0, 65535));
    } else if (serving && a == "--public-url") {
      o.config.public_url = value(a);
      while (!o.config.public_url.empty() && o.config.public_url.back() == '/')
        o.config.public_url.pop_back();
      o.public_url_given = true;
    } else if (serving && a == "--outbox") {
      o.config.outbox_path = value(a);
      o.outbox_given = true;
    } else if (serving && a == "--breach-file") {
      o.config.breach_file = value(a);
    } else if (serving && a == "--breach-delay-ms") {
      o.config.breach_delay = std::chrono::milliseconds(number(a, value(a), 0, 60000));
    } else if (serving && a == "--min-kdf-iterations") {
      o.config.min_kdf_iterations = static_cast<std::uint32_t>(number(a, value(a), 1, 100000000));
    } else if (serving && a == "--archive-retention-days") {
      o.config.archive_retention_days = static_cast<int>(number(a, value(a), 0, 36500));
    } else if (serving && a == "--trash-retention-days") {
      o.config.trash_retention_days = static_cast<int>(number(a, value(a), 0, 36500));
    } else if (serving && a == "--session-idle-days") {
      o.config.session_idle_days = static_cast<int>(number(a, value(a), 1, 3650));
    } else if (serving && a == "--passkey-rp-id") {
      o.config.passkey_rp_id = value(a);
      // A colon, slash or space means a scheme, port or path was given.
      if (o.config.passkey_rp_id.empty() ||
          o.config.passkey_rp_id.find_first_of(":/ ") != std::string::npos) {
        throw std::invalid_argument(
            "--passkey-rp-id needs a host name without scheme or port, for example "
            "vault.example.net.");
      }
    } else if (serving && a == "--passkey-origin") {
      std::string origin = value(a);
      while (!origin.empty() && origin.back() == '/') origin.pop_back();
      auto scheme = origin.find("://");
      if (scheme == std::string::npos || scheme == 0 || origin.size() == scheme + 3 ||
          origin.find('/', scheme + 3) != std::string::npos) {
        throw std::invalid_argument(
            "--passkey-origin needs an origin: scheme, host and optional port, for example "
            "https://vault.example.net.");
      }
      // Repeats add origins rather than replace them.
      o.config.passkey_origins.push_back(origin);
    } else if (serving && a == "--threads") {
      o.limits.threads = static_cast<int>(number(a, value(a), 1, 64));
    } else if (serving && a == "--max-body-bytes") {
      // From 1 KiB to 1 GiB (1LL << 30 is 1073741824).
      o.limits.body_bytes = static_cast<std::size_t>(number(a, value(a), 1024, 1LL << 30));
    } else if (a == "--insecure-fast-hashing") {
      o.config.hash_cost = crypto::HashCost::minimal();
    } else if (serving && a == "--insecure-test-clock") {
      o.config.test_clock = true;
    } else if (organizing && a == "--name") {
      o.organization_name = value(a);
    } else if (organizing && a == "--owner-email") {
      o.owner_email = value(a);
    } else if (!serving && !organizing && a == "--email") {
      o.email = value(a);
    } else if (!serving && !organizing && a == "--password-stdin") {
      o.password_stdin = true;
    } else if (!serving && !organizing && a == "--verified") {
      o.verified = true;
    } else {
      throw std::invalid_argument("Unknown option \"" + a + "\".");
    }
  }
  // Required values are checked only after every flag is read, so flag order does not matter.
  if (o.mode == Options::Mode::create_account) {
    if (o.email.empty()) throw std::invalid_argument("create-account needs --email.");
    if (!o.password_stdin) {
      throw std::invalid_argument(
          "create-account reads the master password from standard input: pass --password-stdin.");
    }
  }
  if (organizing) {
    if (o.organization_name.empty()) {
      throw std::invalid_argument("create-organization needs --name.");
    }
    if (o.owner_email.empty()) {
      throw std::invalid_argument("create-organization needs --owner-email.");
    }
  }
  return o;
}

}  // namespace orvelle
