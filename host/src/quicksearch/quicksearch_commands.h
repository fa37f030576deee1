// The three quick-search commands: quicksearch_set_index, quicksearch_search and
// quicksearch_clear_index, all on one index.
#pragma once

#include <functional>

#include "bridge/command_registry.h"
#include "quicksearch/quicksearch_index.h"

namespace orvelle {

// Runs `work` off the UI thread, then `then` on the UI thread.
using RunInBackground = std::function<void(std::function<void()> work, std::function<void()> then)>;

// The index must outlive the registry. quicksearch_set_index decodes and prepares its list with
// `run_in_background` (without one: at once, on the calling thread) and answers once the list is
// installed or superseded by a later set or clear; a search meanwhile answers from the list before.
void register_quicksearch_commands(CommandRegistry& registry, QuickSearchIndex& index,
                                   RunInBackground run_in_background = nullptr);

}  // namespace orvelle
