// Strict reading of a JSON request body. Readers collect every problem per field and `finish`
// throws one 422 listing them all, so a client sees the first problem of the first field and a
// script sees everything at once. Fields that the endpoint does not know are refused too.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "http/request.h"

namespace orvelle::http {

class JsonBody {
 public:
  // A missing body counts as `{}`; a body that is not a JSON object is refused with 400.
  explicit JsonBody(const Request& request);

  // `label` names the field in messages ("Email address is required.").
  std::string required_string(const std::string& key, const std::string& label);
  std::optional<std::string> optional_string(const std::string& key, const std::string& label);
  std::optional<std::int64_t> required_integer(const std::string& key, const std::string& label);
  std::optional<std::int64_t> optional_integer(const std::string& key, const std::string& label);
  std::optional<bool> required_bool(const std::string& key, const std::string& label);
  std::optional<bool> optional_bool(const std::string& key, const std::string& label);

  bool has(const std::string& key) const { return json_.contains(key); }
  const nlohmann::json& raw() const { return json_; }
  // Marks a field as known without reading it (for readers that inspect `raw`).
  void accept(const std::string& key) { known_.insert(key); }

  void reject(const std::string& key, const std::string& message);
  bool ok() const { return errors_.empty(); }
  // Throws a 422 with every problem found so far, including unknown fields.
  void finish();

 private:
  const nlohmann::json* field(const std::string& key);

  nlohmann::json json_;
  std::set<std::string> known_;
  std::vector<std::pair<std::string, std::vector<std::string>>> errors_;
};

}  // namespace orvelle::http
