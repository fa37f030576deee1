#include "quicksearch/quicksearch_index.h"

#include <algorithm>

#include "quicksearch/byte_search.h"
#include "quicksearch/unicode_text.h"

namespace orvelle {

void QuickSearchIndex::replace(std::vector<QuickSearchEntry> entries) {
  Lowered lowered;
  lowered.bounds.reserve(2 * entries.size() + 1);
  for (const QuickSearchEntry& entry : entries) {
    lowered.text += to_lower_full(entry.name);
    lowered.bounds.push_back(lowered.text.size());
    lowered.text += to_lower_full(entry.subtitle);
    lowered.bounds.push_back(lowered.text.size());
  }
  {
    std::lock_guard lock(mutex_);
    entries_.swap(entries);
    std::swap(lowered_, lowered);
  }
  // The previous list is released here, outside the lock.
}

void QuickSearchIndex::clear() {
  std::vector<QuickSearchEntry> old_entries;
  Lowered old_lowered;
  std::lock_guard lock(mutex_);
  entries_.swap(old_entries);
  std::swap(lowered_, old_lowered);
}

std::size_t QuickSearchIndex::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::vector<QuickSearchEntry> QuickSearchIndex::search(std::string_view query) const {
  const std::string needle = to_lower_full(trim_white_space(query));
  std::vector<QuickSearchEntry> found;
  if (needle.empty()) return found;

  std::lock_guard lock(mutex_);
  const std::string_view text = lowered_.text;
  const std::vector<std::size_t>& bounds = lowered_.bounds;
  std::size_t from = 0;
  while (found.size() < kMaxResults) {
    const std::size_t at = find_bytes(text, needle, from);
    if (at == std::string_view::npos) break;
    // The name or subtitle the hit starts in; it counts only if it ends there too. Valid UTF-8
    // is self-synchronising, so a byte match is a match of whole characters.
    const std::size_t part =
        std::upper_bound(bounds.begin(), bounds.end(), at) - bounds.begin() - 1;
    if (at + needle.size() > bounds[part + 1]) {
      from = at + 1;
      continue;
    }
    const std::size_t entry = part / 2;
    found.push_back(entries_[entry]);  // once, even if its subtitle matches too
    from = bounds[2 * entry + 2];
  }
  return found;
}

}  // namespace orvelle
