// Start options of the service. Production defaults are the sound ones; tests lower the costs.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/crypto.h"

namespace orvelle {

struct ServiceConfig {
  // Origin used to build links on the website (verification links), without a trailing slash.
  std::string public_url = "http://127.0.0.1:8787";
  // Registration and password changes refuse fewer PBKDF2 iterations than this.
  std::uint32_t min_kdf_iterations = 600000;
  // Iteration count announced for addresses that have no account.
  std::uint32_t default_kdf_iterations = 600000;
  crypto::HashCost hash_cost = crypto::HashCost::production();
  // Verification links are appended here instead of being mailed.
  std::string outbox_path = "outbox.txt";
  // SHA-1 list for the breach stand-in; empty means the list shipped inside the binary.
  std::string breach_file;
  // Test-only: the breach stand-in waits this long before each answer, like a distant service.
  std::chrono::milliseconds breach_delay{0};
  // Retention: archived this long → trash; in the trash this long → deleted for good.
  int archive_retention_days = 30;
  int trash_retention_days = 30;
  // Failed sign-ins allowed per window, per e-mail address and per client address.
  int failed_logins_per_email = 5;
  int failed_logins_per_client = 20;
  std::chrono::minutes failed_login_window{15};
  // Test-only: POST /api/testing/clock moves the service's clock forward, so tests outside the
  // process can reach the end of a wait period.
  bool test_clock = false;
  // Login sessions end after this many days without a request.
  int session_idle_days = 30;
  // Passkeys: the relying party ID (empty: the host of `public_url`) and the page origins whose
  // registrations are accepted (empty: the origin of `public_url`).
  std::string passkey_rp_id;
  std::vector<std::string> passkey_origins;
  // Event streams (GET /api/vault/events): a comment goes out after this long without an event,
  // so proxies and the client see the connection alive; and at most this many per account on
  // one instance.
  std::chrono::milliseconds event_keep_alive{25000};
  int event_streams_per_account = 8;
};

}  // namespace orvelle
