// Who the program is: the constants the pages read through `hello` and the credential store uses.
#pragma once

#include <string_view>

namespace orvelle::identity {

inline constexpr std::string_view kProductName = "Orvelle";
inline constexpr std::string_view kVersion = "0.1.0";
// Also the application id on the session bus and the credential-store service name.
inline constexpr std::string_view kIdentifier = "com.orvelle.desktop";
// Links of this scheme start the program or are handed to the running instance.
inline constexpr std::string_view kDeepLinkScheme = "orvelle";

}  // namespace orvelle::identity
