#include "quicksearch/quicksearch_commands.h"

#include "session/command_arguments.h"

namespace orvelle {
namespace {

using json = nlohmann::json;

std::string decode_query(const json& value) {
  if (!value.is_string())
    throw strict_json::DecodeError("expected a string, found " + strict_json::describe_type(value));
  return value.get<std::string>();
}

}  // namespace

void register_quicksearch_commands(CommandRegistry& registry, QuickSearchIndex& index) {
  registry.add("quicksearch_set_index", [&index](const json& args) -> json {
    // Every element decodes before the index is touched: a bad one keeps the previous content.
    index.replace(decode_argument(args, "quicksearch_set_index", "entries", [](const json& value) {
      return decode_quicksearch_entries(value);
    }));
    return nullptr;
  });
  registry.add("quicksearch_clear_index", [&index](const json&) -> json {
    index.clear();
    return nullptr;
  });
  registry.add("quicksearch_search", [&index](const json& args) {
    const std::string query = decode_argument(args, "quicksearch_search", "query", decode_query);
    json found = json::array();
    for (const QuickSearchEntry& entry : index.search(query))
      found.push_back(quicksearch_entry_to_json(entry));
    return found;
  });
}

}  // namespace orvelle
