/*
 * Turns JSON values into quick-search entries and back. The array decoder is all or nothing, and
 * it reports the index of the first element that fails. The text form parses with strict_json
 * before decoding.
 */
#include "quicksearch/quicksearch_entry.h"

#include "session/strict_json.h"

namespace orvelle {

using json = nlohmann::json;
using strict_json::DecodeError;

QuickSearchEntry decode_quicksearch_entry(const json& value) {
  // Checked first so that a non-object fails with a type error rather than a missing field.
  strict_json::require_object(value);
  return {strict_json::require_string(value, "id"), strict_json::require_string(value, "type"),
          strict_json::require_string(value, "name"),
          strict_json::require_string(value, "subtitle")};
}

std::vector<QuickSearchEntry> decode_quicksearch_entries(const json& value) {
  if (!value.is_array())
    throw DecodeError("expected an array, found " + strict_json::describe_type(value));
  std::vector<QuickSearchEntry> entries;
  entries.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    try {
      entries.push_back(decode_quicksearch_entry(value[i]));
    } catch (const DecodeError& e) {
      // A second element with no subtitle gives "element 1: missing field `subtitle`"; the
      // argument layer adds its own prefix ahead of this.
      throw DecodeError("element " + std::to_string(i) + ": " + e.what());
    }
  }
  return entries;
}

std::vector<QuickSearchEntry> decode_quicksearch_entries_text(std::string_view text) {
  return decode_quicksearch_entries(strict_json::parse(text));
}

json quicksearch_entry_to_json(const QuickSearchEntry& entry) {
  // Keys dropped while decoding are not restored, so the output always has exactly these four.
  return {
      {"id", entry.id}, {"type", entry.type}, {"name", entry.name}, {"subtitle", entry.subtitle}};
}

}  // namespace orvelle
