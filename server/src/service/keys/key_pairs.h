// The users' RSA key pairs: the public key in the clear and the private key sealed by the
// client under its encryption key. Queries on the key-pair columns of `users` live here.
#pragma once

#include <optional>
#include <string>

#include "service/context.h"

namespace orvelle::keys {

enum class KeyPairWrite {
  stored,    // the account had no key pair; this one is now on file
  conflict,  // a pair is already on file; nothing changed
};

// Registers the pair once; the registered pair is immutable. Any second registration is refused,
// so two devices racing to create a pair can never overwrite each other's (wraps made for the
// first would stop opening), and a stolen token cannot replace the sealed private key.
KeyPairWrite store_key_pair(Context& ctx, const std::string& user_id, const std::string& public_key,
                            const std::string& wrapped_private_key,
                            const std::string& wrapped_private_key_iv);

struct PublicKeyEntry {
  std::string user_id;
  std::string public_key;
};

// The public key of the account with this (normalised) address; none when there is no such
// account or it has no key pair yet.
std::optional<PublicKeyEntry> find_public_key(Context& ctx, const std::string& email);

}  // namespace orvelle::keys
