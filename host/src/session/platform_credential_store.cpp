// Linux: the Secret Service. A Windows build would compile its Credential Manager backend here.
#include "session/credential_store.h"
#include "session/secret_service_store.h"

namespace orvelle {

std::unique_ptr<CredentialStore> make_platform_credential_store() {
  return make_secret_service_store();
}

}  // namespace orvelle
