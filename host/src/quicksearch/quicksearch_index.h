// The quick-search index: the names and subtitles of the vault's items, in memory only.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "quicksearch/quicksearch_entry.h"

namespace orvelle {

class QuickSearchIndex {
 public:
  static constexpr std::size_t kMaxResults = 8;

  // Replaces the whole list, keeping the given order (duplicates included).
  void replace(std::vector<QuickSearchEntry> entries);
  void clear();
  std::size_t size() const;

  // Trims White_Space from both ends of the query and lower-cases it (full Unicode mapping); an
  // empty result finds nothing. Otherwise returns, in index order, at most kMaxResults entries
  // whose lower-cased name, or else lower-cased subtitle, contains the query.
  std::vector<QuickSearchEntry> search(std::string_view query) const;

 private:
  // Lower-casing is the slow part of a search and gives the same text every time, so every
  // entry is lowered once when the list is set. The lowered names and subtitles sit back to back
  // in one buffer, searched in one pass: entry i's name is [bounds_[2i], bounds_[2i+1]) and its
  // subtitle [bounds_[2i+1], bounds_[2i+2]).
  struct Lowered {
    std::string text;
    std::vector<std::size_t> bounds{0};
  };

  mutable std::mutex mutex_;  // guards the three members below; a search holds it for its scan
  std::vector<QuickSearchEntry> entries_;
  Lowered lowered_;
};

}  // namespace orvelle
