// How long quicksearch_set_index holds the UI thread for a 10,000-entry list, before and after
// the list is decoded and lowered on a worker thread. Both are measured in this run on the same
// JSON text, from the bridge message's text to the reply:
//   before: parse the message, copy the arguments, decode, lower, install — all on the UI thread;
//   after:  parse the message and copy the arguments (still on the UI thread), then the worker
//           decodes and lowers, and the UI thread only swaps the prepared list in and replies.
// The "after" figure is the UI thread's share; "total" is until the reply, worker included.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "quicksearch/quicksearch_commands.h"
#include "quicksearch/quicksearch_entry.h"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string message_text(std::size_t count) {
  const std::vector<std::string> words = {"GitHub", "Bank",   "Mail",   "Work",  "Zürich",
                                          "Café",   "Straße", "東京",   "İzmir", "Ångström"};
  std::mt19937 random(7);
  json entries = json::array();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string number = std::to_string(random() % 100000);
    entries.push_back({{"id", "2f0c6f1e-" + std::to_string(i)},
                       {"type", "login"},
                       {"name", words[random() % words.size()] + " " + number},
                       {"subtitle", "user" + number + "@example.com"}});
  }
  return json{{"op", "invoke"}, {"command", "quicksearch_set_index"},
              {"args", {{"entries", entries}}}}
      .dump();
}

// The main loop stand-in: `then` jobs posted by the worker run here, on the "UI" thread.
struct UiLoop {
  std::mutex mutex;
  std::condition_variable ready;
  std::vector<std::function<void()>> posted;
  void post(std::function<void()> job) {
    std::lock_guard lock(mutex);
    posted.push_back(std::move(job));
    ready.notify_one();
  }
  std::function<void()> next() {
    std::unique_lock lock(mutex);
    ready.wait(lock, [&] { return !posted.empty(); });
    auto job = std::move(posted.front());
    posted.erase(posted.begin());
    return job;
  }
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 10000;
  const int runs = argc > 2 ? std::stoi(argv[2]) : 15;
  const std::string text = message_text(count);

  orvelle::QuickSearchIndex before_index, after_index;
  orvelle::CommandRegistry inline_registry, background_registry;
  orvelle::register_quicksearch_commands(inline_registry, before_index);
  UiLoop loop;
  orvelle::register_quicksearch_commands(
      background_registry, after_index,
      [&loop](std::function<void()> work, std::function<void()> then) {
        std::thread([&loop, work = std::move(work), then = std::move(then)] {
          work();
          loop.post(then);
        }).detach();
      });

  std::vector<double> before, after_ui, after_total;
  for (int run = 0; run < runs; ++run) {  // interleaved, so both see the same machine load
    {
      const auto start = Clock::now();
      const json message = json::parse(text);
      json args = message["args"];
      bool ok = false;
      inline_registry.dispatch_async("quicksearch_set_index", std::move(args),
                                     [&](orvelle::CommandReply r) { ok = r.ok; });
      before.push_back(ms_since(start));
      if (!ok) return 1;
    }
    {
      const auto start = Clock::now();
      const json message = json::parse(text);
      json args = message["args"];
      bool ok = false;
      background_registry.dispatch_async("quicksearch_set_index", std::move(args),
                                         [&](orvelle::CommandReply r) { ok = r.ok; });
      double ui = ms_since(start);
      auto then = loop.next();  // the UI thread is free meanwhile
      const auto swap_start = Clock::now();
      then();
      ui += ms_since(swap_start);
      after_ui.push_back(ui);
      after_total.push_back(ms_since(start));
      if (!ok || after_index.size() != count) return 1;
    }
  }
  std::printf("quicksearch_set_index, %zu entries (%.1f MB of JSON), median of %d runs\n", count,
              text.size() / 1e6, runs);
  std::printf("  UI thread blocked, before (all on the UI thread): %8.1f ms\n", median(before));
  std::printf("  UI thread blocked, after (worker prepares):      %8.1f ms   ratio %.2f\n",
              median(after_ui), median(after_ui) / median(before));
  std::printf("  until the reply, after (worker included):        %8.1f ms\n", median(after_total));
  std::printf("  (not included: WebKit's conversion of the page's value to JSON text)\n");
  return 0;
}
