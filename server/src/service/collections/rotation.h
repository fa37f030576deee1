// Applying a key rotation: the removal it comes with, every new wrap and the version bump, as
// one write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "service/collections/access.h"
#include "service/collections/rotation_bundle.h"

namespace orvelle::collections {

struct Removal {
  std::optional<std::string> user_id;
  std::optional<std::int64_t> service_account_id;
};

// Runs inside the transaction of the manager check that locked the collection: checks the bundle
// against the collection as stored less `removal` (409 and nothing written otherwise), then
// removes, re-wraps and bumps `key_version`. Payloads are not touched.
void apply_rotation(Context& ctx, const CollectionAccess& collection, const RotationBundle& bundle,
                    const Removal& removal);

}  // namespace orvelle::collections
