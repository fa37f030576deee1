// The three quick-search commands: quicksearch_set_index, quicksearch_search and
// quicksearch_clear_index, all on one index.
#pragma once

#include "bridge/command_registry.h"
#include "quicksearch/quicksearch_index.h"

namespace orvelle {

// The index must outlive the registry.
void register_quicksearch_commands(CommandRegistry& registry, QuickSearchIndex& index);

}  // namespace orvelle
