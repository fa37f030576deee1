/*
 * Wraps another store and starts its read on a thread of its own when constructed. The first
 * read() takes that result. A write, a removal or destruction first waits for the early read and
 * then discards it.
 */
#include "session/prefetching_credential_store.h"

#include "session/session_record.h"

namespace orvelle {

PrefetchingCredentialStore::PrefetchingCredentialStore(std::unique_ptr<CredentialStore> inner)
    : inner_(std::move(inner)),
      early_(std::async(std::launch::async, [store = inner_.get()] { return store->read(); })) {}

PrefetchingCredentialStore::~PrefetchingCredentialStore() { drop_early_read(); }

std::optional<std::string> PrefetchingCredentialStore::read() {
  // get() leaves the future invalid, so every later call reads the inner store again; an exception
  // from the early read is rethrown here.
  if (early_.valid()) return early_.get();
  return inner_->read();
}

void PrefetchingCredentialStore::write(std::string_view secret) {
  // Waiting first keeps the inner store to one thread at a time, and stops a read from before this
  // write from being answered afterwards.
  drop_early_read();
  inner_->write(secret);
}

void PrefetchingCredentialStore::remove() {
  drop_early_read();
  inner_->remove();
}

void PrefetchingCredentialStore::drop_early_read() noexcept {
  if (!early_.valid()) return;
  try {
    std::optional<std::string> text = early_.get();
    if (text) wipe(*text);
  } catch (...) {
    // A failed read nobody asked for has nothing to report.
  }
}

}  // namespace orvelle
