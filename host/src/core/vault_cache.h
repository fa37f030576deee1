// The sealed copy of an account's vault that this device keeps, so that the vault opens at once
// and without the network. The host only stores it: the page seals it under a key derived from
// the account's encryption key and opens it again, so the file is ciphertext the host cannot read.
//
// One file an account and service address, named by a hash of both, so neither the address nor
// the e-mail shows in the name, and two accounts never share a file. Beside the sealed bytes it
// holds the account's key-derivation salt and iteration count, which the service tells anyone who
// asks for that e-mail: the page needs them to derive the key before it can open anything.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvelle {

struct CachedVault {
  std::string sealed;  // the page's sealed bytes, opaque here
  std::string salt;
  long long kdf_iterations = 0;
};

// A copy larger than this is refused on write and dropped on read: a 10,000-item vault takes
// about 10 MB.
inline constexpr std::size_t kVaultCacheMaxBytes = 64u << 20;

class VaultCacheError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class VaultCacheStore {
 public:
  // `folder` is created (0700) on the first write; `service_address` keys every file.
  VaultCacheStore(std::string folder, std::string service_address);

  // The copy of `email`'s vault, or nullopt when there is none. A file that is not a readable
  // copy (cut short, damaged, too large) is removed and reads as none: it is rebuilt from the
  // service, never a reason the vault cannot open.
  std::optional<CachedVault> read(std::string_view email) const;

  // Replaces the copy atomically (a new file renamed over the old), readable by this user only.
  // Throws VaultCacheError with a sentence for the user.
  void write(std::string_view email, const CachedVault& vault) const;

  void remove(std::string_view email) const;
  // Every copy of every account and address on this device.
  void remove_all() const;

  // The file that holds `email`'s copy (for tests and the documentation of the format).
  std::string path_of(std::string_view email) const;

 private:
  std::string folder_;
  std::string service_address_;
};

}  // namespace orvelle
