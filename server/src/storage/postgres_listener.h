// LISTEN on a connection of its own, outside the pool: notices from every service instance on the
// database arrive there, whenever they come, and a pooled connection is never held waiting.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "storage/database.h"

namespace orvelle::storage {

// Connects and listens before it returns (UnavailableError when the server cannot be reached),
// then hears on a thread of its own until destroyed. A lost connection is opened again, at
// growing intervals up to a few seconds, and an empty payload tells that notices may have been
// missed meanwhile.
std::unique_ptr<Database::Listening> listen_postgres(
    const std::string& url, const std::string& channel,
    std::function<void(const std::string&)> on_notice);

}  // namespace orvelle::storage
