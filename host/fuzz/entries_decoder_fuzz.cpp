// libFuzzer target: the quick-search entries decoder must refuse bad text with a DecodeError,
// never crash, and whatever it accepts must survive an encode and decode unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quicksearch/quicksearch_entry.h"
#include "session/strict_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<orvelle::QuickSearchEntry> entries;
  try {
    entries = orvelle::decode_quicksearch_entries_text(text);
  } catch (const orvelle::strict_json::DecodeError&) {
    return 0;
  }
  nlohmann::json array = nlohmann::json::array();
  for (const auto& entry : entries) array.push_back(orvelle::quicksearch_entry_to_json(entry));
  if (orvelle::decode_quicksearch_entries_text(array.dump()) != entries) std::abort();
  return 0;
}
