// Quick-search speed over 100,000 entries: p50 and p99 per query for a query that matches
// nothing (every name and subtitle is scanned) and a typical one, next to baselines measured in
// the same run: the same scan lowering every entry afresh per query, once with ASCII-only
// lower-casing and once with ICU's full mapping. The ratio column compares medians (p50), which a
// busy machine disturbs far less than p99; "cpu p99" leaves out the time the thread sat preempted.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "quicksearch/quicksearch_index.h"
#include "quicksearch/unicode_text.h"

namespace {

using orvelle::QuickSearchEntry;
using Clock = std::chrono::steady_clock;

// Builds count synthetic entries from a fixed seed (42), so every run and every method scans the
// same data. Names join two random words, some of them non-ASCII, with a number below 100000. The
// subtitle's user name reuses that number.
std::vector<QuickSearchEntry> make_entries(std::size_t count) {
  const std::vector<std::string> words = {
      "GitHub",  "Bank",   "Mail",      "Work",   "Home",      "Cloud",  "Router", "Server",
      "Netflix", "Amazon", "Insurance", "Doctor", "Library",   "Gym",    "School", "Office",
      "Wi-Fi",   "VPN",    "Backup",    "Shop",   "Zürich",    "Café",   "ΟΔΟΣ",   "東京",
      "Straße",  "Étude",  "Ölfeld",    "İzmir",  "Reykjavík", "Kraków", "Señor",  "Ångström"};
  const std::vector<std::string> types = {"login", "card", "note", "identity", "password"};
  std::mt19937 random(42);
  auto pick = [&](const std::vector<std::string>& list) { return list[random() % list.size()]; };
  std::vector<QuickSearchEntry> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string number = std::to_string(random() % 100000);
    entries.push_back(
        {"item-" + std::to_string(i), pick(types), pick(words) + " " + pick(words) + " " + number,
         "user" + number + "@" + (random() % 2 ? "example.com" : "mail.example.org")});
  }
  return entries;
}

// Only A to Z change, and UTF-8 bytes above 0x7F pass through untouched. The query "ZÜRICH"
// becomes "zÜrich", which no longer matches a lowered "zürich".
std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The scan of the index, lowering each entry when it is compared, with the given lower-casing.
std::size_t scan_lowering_each_time(const std::vector<QuickSearchEntry>& entries,
                                    const std::string& query,
                                    const std::function<std::string(std::string_view)>& lower) {
  // The needle is trimmed and lowered once per query. The entries, however, are lowered afresh on
  // every comparison, which is the cost the index avoids.
  const std::string needle = lower(orvelle::trim_white_space(query));
  std::size_t found = 0;
  for (const auto& entry : entries) {
    if (lower(entry.name).find(needle) != std::string::npos ||
        lower(entry.subtitle).find(needle) != std::string::npos) {
      // The scan stops at kMaxResults like the index does. A query that matches nothing therefore
      // lowers every name and subtitle, while a common one may stop early.
      if (++found == orvelle::QuickSearchIndex::kMaxResults) break;
    }
  }
  return found;
}

struct Figures {
  double p50_us;
  double p99_us;
  double cpu_p99_us;  // on-CPU time only: on a shared machine, wall time also counts preemption
};

// Returns the CPU time the calling thread has used, in microseconds. The difference between two
// calls leaves out the time the thread was preempted.
double thread_cpu_us() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

Figures measure(int runs, const std::function<std::size_t()>& query) {
  // Three untimed calls go first, so the timed runs do not pay for cold caches.
  for (int i = 0; i < 3; ++i) query();  // warm caches
  std::vector<double> micros, cpu_micros;
  micros.reserve(static_cast<std::size_t>(runs));
  cpu_micros.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    const double cpu_start = thread_cpu_us();
    const auto start = Clock::now();
    // Storing into a volatile keeps the compiler from discarding the query as unused work.
    volatile std::size_t sink = query();
    (void)sink;
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    cpu_micros.push_back(thread_cpu_us() - cpu_start);
  }
  // Sorts in place and takes the element at min(size - 1, q * size). With 300 runs, p99 takes
  // index 297 and p50 index 150. With 20 runs, 0.99 * 20 = 19.8 truncates to 19, the slowest run.
  auto p = [](std::vector<double>& values, double q) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()))];
  };
  return {p(micros, 0.50), p(micros, 0.99), p(cpu_micros, 0.99)};
}

}  // namespace

int main(int argc, char** argv) {
  // Optional arguments give the entry count and the runs per query. Baselines get a tenth of the
  // runs but at least 20, so 300 gives 30 and 100 gives 20.
  const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 100000;
  const int runs = argc > 2 ? std::stoi(argv[2]) : 300;
  const int baseline_runs = std::max(20, runs / 10);
  const auto entries = make_entries(count);

  orvelle::QuickSearchIndex index;
  const auto set_start = Clock::now();
  // Replacing the index lowers every entry once. That one-off cost is timed and printed apart from
  // the per-query figures.
  index.replace(entries);
  const double set_ms = std::chrono::duration<double, std::milli>(Clock::now() - set_start).count();

  std::printf("quick search over %zu entries (%d runs per query, %d for the baselines)\n", count,
              runs, baseline_runs);
  std::printf("setting the index (lowering every entry once): %.1f ms\n\n", set_ms);
  std::printf("%-16s %-34s %8s %10s %10s %12s %9s\n", "query", "method", "matches", "p50 us",
              "p99 us", "cpu p99 us", "p50/base");

  struct Query {
    const char* label;
    std::string text;
  };
  // Spaces around queries exercise trimming. "ZÜRICH" shows where ASCII-only lowering diverges
  // from full mapping.
  const std::vector<Query> queries = {{"worst (none)", "  QXZJ no match  "},
                                      {"worst (common)", "user1@example.net"},
                                      {"worst (pairs)", "example.cxm"},
                                      {"typical", " bank "},
                                      {"non-ASCII", "ZÜRICH"}};
  auto icu_lower = [](std::string_view s) { return orvelle::to_lower_full(s); };
  auto ascii = [](std::string_view s) { return ascii_lower(std::string(s)); };
  for (const Query& q : queries) {
    // The ICU rows report the index's match count, while the ASCII baseline reports its own count,
    // which can differ for non-ASCII queries.
    const std::size_t matches = index.search(q.text).size();
    const std::size_t ascii_matches = scan_lowering_each_time(entries, q.text, ascii);
    const Figures base =
        measure(baseline_runs, [&] { return scan_lowering_each_time(entries, q.text, ascii); });
    const Figures icu_each =
        measure(baseline_runs, [&] { return scan_lowering_each_time(entries, q.text, icu_lower); });
    const Figures ours = measure(runs, [&] { return index.search(q.text).size(); });
    auto row = [&](const char* method, const Figures& f, std::size_t matched) {
      // The last column divides by the ASCII baseline's p50, so the baseline row always prints
      // 1.0000.
      std::printf("%-16s %-34s %8zu %10.1f %10.1f %12.1f %9.4f\n", q.label, method, matched,
                  f.p50_us, f.p99_us, f.cpu_p99_us, f.p50_us / base.p50_us);
    };
    row("baseline: ASCII lower per query", base, ascii_matches);
    row("ICU full lower per query", icu_each, matches);
    row("index: ICU full lower, pre-lowered", ours, matches);
  }
  return 0;
}
