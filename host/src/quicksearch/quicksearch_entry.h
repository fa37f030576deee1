// One row of the quick-search index: what the result list shows, never a secret.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace orvelle {

struct QuickSearchEntry {
  std::string id;        // the vault item's identifier, sent back when the row is picked
  std::string type;      // the item's type name
  std::string name;      // first line; searched
  std::string subtitle;  // second line, may be empty; searched

  bool operator==(const QuickSearchEntry&) const = default;
};

// The four keys are required strings; other keys are ignored. Throws strict_json::DecodeError.
QuickSearchEntry decode_quicksearch_entry(const nlohmann::json& value);

// A whole array, all or nothing: the error names the first element that fails ("element 3: ...").
std::vector<QuickSearchEntry> decode_quicksearch_entries(const nlohmann::json& value);

// The same from JSON text, where a key given twice is also an error.
std::vector<QuickSearchEntry> decode_quicksearch_entries_text(std::string_view text);

// {"id","type","name","subtitle"} with all four fields.
nlohmann::json quicksearch_entry_to_json(const QuickSearchEntry& entry);

}  // namespace orvelle
