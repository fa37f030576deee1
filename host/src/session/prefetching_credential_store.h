// A credential store whose first read starts as soon as it is made, on a thread of its own.
//
// The main page asks for the stored session as the first thing it does, and on a cold start the
// Secret Service answer (bus connection, session key exchange, lookup) would otherwise be waited
// for on the UI thread after the page has loaded. Started with the program instead, the read
// overlaps the web process start and the page load, and the page's first request finds it done.
#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>

#include "session/credential_store.h"

namespace orvelle {

class PrefetchingCredentialStore final : public CredentialStore {
 public:
  // Starts reading `inner` at once. `inner` is only ever used by one thread at a time.
  explicit PrefetchingCredentialStore(std::unique_ptr<CredentialStore> inner);
  // Waits for an unclaimed early read and wipes its text.
  ~PrefetchingCredentialStore() override;
  PrefetchingCredentialStore(const PrefetchingCredentialStore&) = delete;
  PrefetchingCredentialStore& operator=(const PrefetchingCredentialStore&) = delete;

  // The first call answers with the early read (its value or its error); later calls read anew.
  std::optional<std::string> read() override;
  // A write or a removal makes the early read stale: it is waited for and dropped first.
  void write(std::string_view secret) override;
  void remove() override;

 private:
  void drop_early_read() noexcept;

  std::unique_ptr<CredentialStore> inner_;
  std::future<std::optional<std::string>> early_;
};

}  // namespace orvelle
