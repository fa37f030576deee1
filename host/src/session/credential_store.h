// Where the signed-in session survives restarts: one secret text in the platform's store.
//
// A backend knows nothing of the record inside; the commands encode, decode and size-check it.
// Linux uses the Secret Service; a Windows backend would use one generic Credential Manager
// credential with target `session.com.orvelle.desktop` and the text as UTF-16LE.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvelle {

// The store could not be reached or refused the operation; what() says why, for diagnosis.
class CredentialStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The stored secret, or nullopt when nothing is stored.
  virtual std::optional<std::string> read() = 0;
  // Stores the secret, replacing one already stored.
  virtual void write(std::string_view secret) = 0;
  // Deletes the stored secret; nothing stored is not an error.
  virtual void remove() = 0;
};

// Identity of the one stored item (service and account), shared by every backend.
inline constexpr std::string_view kCredentialService = "com.orvelle.desktop";
inline constexpr std::string_view kCredentialAccount = "session";

// The store of the platform the host runs on.
std::unique_ptr<CredentialStore> make_platform_credential_store();

}  // namespace orvelle
