// The quick-search index: the names and subtitles of the vault's items, in memory only.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "quicksearch/quicksearch_entry.h"

namespace orvelle {

class QuickSearchIndex {
 public:
  static constexpr std::size_t kMaxResults = 8;

  // A list made ready for searching (every entry lowered). Preparing is the slow part of a
  // replacement and touches no index, so it may run on any thread.
  class Prepared {
   public:
    std::size_t size() const { return entries_.size(); }

   private:
    friend class QuickSearchIndex;
    // The lowered names and subtitles sit back to back in one buffer, searched in one pass:
    // entry i's name is [bounds_[2i], bounds_[2i+1]) and its subtitle [bounds_[2i+1], bounds_[2i+2]).
    std::vector<QuickSearchEntry> entries_;
    std::string lowered_;
    std::vector<std::size_t> bounds_{0};
  };
  static Prepared prepare(std::vector<QuickSearchEntry> entries);

  // Replacements that prepare elsewhere: every change (a replacement or a clear) takes the next
  // ticket, and a prepared list is installed only if no change was asked for after its ticket.
  // So the last call wins whatever order the preparations end in, and a clear asked for while a
  // list is being prepared is not undone by it. Until then searches answer from the current list.
  using Ticket = std::uint64_t;
  Ticket begin_replace();
  bool finish_replace(Ticket ticket, Prepared prepared);  // false: a later change superseded it

  // Replaces the whole list at once, keeping the given order (duplicates included).
  void replace(std::vector<QuickSearchEntry> entries);
  void clear();
  std::size_t size() const;

  // Trims White_Space from both ends of the query and lower-cases it (full Unicode mapping); an
  // empty result finds nothing. Otherwise returns, in index order, at most kMaxResults entries
  // whose lower-cased name, or else lower-cased subtitle, contains the query.
  std::vector<QuickSearchEntry> search(std::string_view query) const;

 private:
  // Lower-casing is the slow part of a search and gives the same text every time, so every
  // entry is lowered once when the list is set.
  mutable std::mutex mutex_;  // guards the members below; a search holds it for its scan
  Prepared current_;
  Ticket latest_ = 0;  // the ticket of the last change asked for
};

}  // namespace orvelle
