#include "quicksearch/quicksearch_index.h"

#include <algorithm>

#include "quicksearch/byte_search.h"
#include "quicksearch/unicode_text.h"

namespace orvelle {

QuickSearchIndex::Prepared QuickSearchIndex::prepare(std::vector<QuickSearchEntry> entries) {
  Prepared prepared;
  prepared.bounds_.reserve(2 * entries.size() + 1);
  for (const QuickSearchEntry& entry : entries) {
    prepared.lowered_ += to_lower_full(entry.name);
    prepared.bounds_.push_back(prepared.lowered_.size());
    prepared.lowered_ += to_lower_full(entry.subtitle);
    prepared.bounds_.push_back(prepared.lowered_.size());
  }
  prepared.entries_ = std::move(entries);
  return prepared;
}

QuickSearchIndex::Ticket QuickSearchIndex::begin_replace() {
  std::lock_guard lock(mutex_);
  return ++latest_;
}

bool QuickSearchIndex::finish_replace(Ticket ticket, Prepared prepared) {
  {
    std::lock_guard lock(mutex_);
    if (ticket != latest_) return false;
    std::swap(current_, prepared);
  }
  return true;  // the previous list is released here, outside the lock
}

void QuickSearchIndex::replace(std::vector<QuickSearchEntry> entries) {
  const Ticket ticket = begin_replace();
  finish_replace(ticket, prepare(std::move(entries)));
}

void QuickSearchIndex::clear() {
  Prepared old;
  std::lock_guard lock(mutex_);
  ++latest_;
  std::swap(current_, old);
}

std::size_t QuickSearchIndex::size() const {
  std::lock_guard lock(mutex_);
  return current_.entries_.size();
}

std::vector<QuickSearchEntry> QuickSearchIndex::search(std::string_view query) const {
  const std::string needle = to_lower_full(trim_white_space(query));
  std::vector<QuickSearchEntry> found;
  if (needle.empty()) return found;

  std::lock_guard lock(mutex_);
  const std::string_view text = current_.lowered_;
  const std::vector<std::size_t>& bounds = current_.bounds_;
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
    found.push_back(current_.entries_[entry]);  // once, even if its subtitle matches too
    from = bounds[2 * entry + 2];
  }
  return found;
}

}  // namespace orvelle
