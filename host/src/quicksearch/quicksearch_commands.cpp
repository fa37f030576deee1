#include "quicksearch/quicksearch_commands.h"

#include <memory>
#include <optional>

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

void register_quicksearch_commands(CommandRegistry& registry, QuickSearchIndex& index,
                                   RunInBackground run_in_background) {
  if (!run_in_background)
    run_in_background = [](std::function<void()> work, std::function<void()> then) {
      work();
      then();
    };
  registry.add_async("quicksearch_set_index", [&index, run_in_background](json args,
                                                                          CommandDone done) {
    // The ticket is taken now, in call order; the list is decoded and lowered elsewhere.
    struct Job {
      json args;
      std::optional<QuickSearchIndex::Prepared> prepared;
      std::string error;
    };
    auto job = std::make_shared<Job>(Job{std::move(args), std::nullopt, {}});
    const QuickSearchIndex::Ticket ticket = index.begin_replace();
    run_in_background(
        [job] {
          try {
            // Every element decodes before the index is touched: a bad one keeps the content.
            job->prepared = QuickSearchIndex::prepare(decode_argument(
                job->args, "quicksearch_set_index", "entries",
                [](const json& value) { return decode_quicksearch_entries(value); }));
          } catch (const std::exception& e) {
            job->error = e.what();
          }
          job->args = nullptr;  // the page's values are released off the UI thread too
        },
        [job, ticket, &index, done] {
          if (!job->prepared) {
            done({false, nullptr, job->error});
            return;
          }
          index.finish_replace(ticket, std::move(*job->prepared));
          job->prepared.reset();  // a superseded list is released here
          done({true, nullptr, {}});
        });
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
