#include "quicksearch/quicksearch_index.h"

#include "quicksearch/unicode_text.h"

namespace orvelle {

void QuickSearchIndex::replace(std::vector<QuickSearchEntry> entries) {
  std::vector<Row> rows;
  rows.reserve(entries.size());
  for (QuickSearchEntry& entry : entries) {
    std::string name_lower = to_lower_full(entry.name);
    std::string subtitle_lower = to_lower_full(entry.subtitle);
    rows.push_back({std::move(entry), std::move(name_lower), std::move(subtitle_lower)});
  }
  {
    std::lock_guard lock(mutex_);
    rows_.swap(rows);
  }
  // The previous rows are released here, outside the lock.
}

void QuickSearchIndex::clear() {
  std::vector<Row> old;
  std::lock_guard lock(mutex_);
  rows_.swap(old);
}

std::size_t QuickSearchIndex::size() const {
  std::lock_guard lock(mutex_);
  return rows_.size();
}

std::vector<QuickSearchEntry> QuickSearchIndex::search(std::string_view query) const {
  const std::string needle = to_lower_full(trim_white_space(query));
  std::vector<QuickSearchEntry> found;
  if (needle.empty()) return found;

  std::lock_guard lock(mutex_);
  for (const Row& row : rows_) {
    // Valid UTF-8 is self-synchronising, so a byte match is a match of whole characters.
    if (row.name_lower.find(needle) != std::string::npos ||
        row.subtitle_lower.find(needle) != std::string::npos) {
      found.push_back(row.entry);
      if (found.size() == kMaxResults) break;
    }
  }
  return found;
}

}  // namespace orvelle
