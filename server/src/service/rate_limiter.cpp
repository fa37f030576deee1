/*
 * Counts failures per key as timestamped rows in rate_limit_events, keyed by the hex SHA-256 of
 * the key. blocked counts the rows newer than now minus the window. record_failure prunes that
 * key's older rows and adds one, both in one transaction. clear removes all of that key's rows.
 */
#include "service/rate_limiter.h"

#include "crypto/crypto.h"
#include "util/time_format.h"

namespace orvelle {

namespace {

std::string subject(const std::string& key) { return crypto::to_hex(crypto::sha256(key)); }

}  // namespace

std::string RateLimiter::window_start() const { return format_timestamp(clock_.now() - window_); }

bool RateLimiter::blocked(const std::string& key, int limit) {
  auto row =
      db_.query_one("SELECT COUNT(*) FROM rate_limit_events WHERE subject = ? AND occurred_at > ?",
                    {subject(key), window_start()});
  // At the limit the key is already blocked. Example: limit 5 with five rows in the window gives
  // true. A missing count row gives false.
  return row && row->integer(0) >= limit;
}

void RateLimiter::record_failure(const std::string& key) {
  std::string s = subject(key);
  db_.transaction([&] {
    // Old entries of this key are dropped as new ones come, so the table stays small.
    db_.execute("DELETE FROM rate_limit_events WHERE subject = ? AND occurred_at <= ?",
                {s, window_start()});
    db_.execute("INSERT INTO rate_limit_events (subject, occurred_at) VALUES (?, ?)",
                {s, format_timestamp(clock_.now())});
  });
}

void RateLimiter::clear(const std::string& key) {
  db_.execute("DELETE FROM rate_limit_events WHERE subject = ?", {subject(key)});
}

}  // namespace orvelle
