// The Windows credential store: one generic credential in the Credential Manager, target
// `session.com.orvelle.desktop`, user `session`, the secret as UTF-16LE code units without a
// terminator, kept with enterprise persistence (the Windows user's, across logons).
#pragma once

#include <memory>
#include <string>

#include "session/credential_store.h"

namespace orvelle::win {

// "session.com.orvelle.desktop": the account name, a full stop, then the service name.
std::wstring session_target_name();

// The Credential Manager refuses blobs above 2560 bytes (CRED_MAX_CREDENTIAL_BLOB_SIZE).
inline constexpr std::size_t kMaxCredentialBlobBytes = 2560;

inline constexpr wchar_t kCredentialComment[] = L"Orvelle desktop: the signed-in session";

std::unique_ptr<CredentialStore> make_credential_manager_store();

}  // namespace orvelle::win
