// The Linux credential store: one Secret Service item (gnome-keyring, KWallet, KeePassXC, ...)
// found by its two attributes, service `com.orvelle.desktop` and account `session`.
#pragma once

#include <chrono>
#include <memory>

#include "session/credential_store.h"

namespace orvelle {

// How long one call may wait for the Secret Service (bus start, unlock prompt included) before
// it fails instead of freezing the host's UI thread for good.
inline constexpr std::chrono::milliseconds kSecretServiceTimeout{30000};

std::unique_ptr<CredentialStore> make_secret_service_store(
    std::chrono::milliseconds timeout = kSecretServiceTimeout);

}  // namespace orvelle
