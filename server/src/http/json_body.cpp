/*
 * Reads a request body as a JSON object and offers typed readers that mark each key as known and
 * file each problem under its key, in the order the problems are found. finish compares every
 * top-level key with the known set and throws a 422 whose message is the first problem and whose
 * detail lists them all.
 */
#include "http/json_body.h"

#include "http/response.h"

namespace orvelle::http {

JsonBody::JsonBody(const Request& request) {
  if (request.body.empty()) {
    json_ = nlohmann::json::object();
    return;
  }
  // Parsing with exceptions off turns invalid JSON into a discarded value, answered with a 400
  // like any non-object.
  json_ = nlohmann::json::parse(request.body, nullptr, false);
  if (json_.is_discarded() || !json_.is_object()) {
    throw ApiError(400, "The request body must be a JSON object.");
  }
}

const nlohmann::json* JsonBody::field(const std::string& key) {
  // A key counts as known even when absent, so finish never flags a field the endpoint asked for.
  known_.insert(key);
  auto it = json_.find(key);
  // An explicit null counts as missing.
  if (it == json_.end() || it->is_null()) return nullptr;
  return &*it;
}

void JsonBody::reject(const std::string& key, const std::string& message) {
  // A vector with a linear search keeps keys in the order of their first problem, which a std::map
  // would sort away.
  for (auto& [k, list] : errors_) {
    if (k == key) {
      list.push_back(message);
      return;
    }
  }
  errors_.push_back({key, {message}});
}

std::string JsonBody::required_string(const std::string& key, const std::string& label) {
  auto value = optional_string(key, label);
  auto it = json_.find(key);
  // A value of the wrong type gets only "must be text"; a missing or null one gets "is required"
  // and the result is "".
  if (it == json_.end() || it->is_null()) reject(key, label + " is required.");
  return value.value_or("");
}

std::optional<std::string> JsonBody::optional_string(const std::string& key,
                                                     const std::string& label) {
  const auto* v = field(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) {
    reject(key, label + " must be text.");
    return std::nullopt;
  }
  return v->get<std::string>();
}

std::optional<std::int64_t> JsonBody::optional_integer(const std::string& key,
                                                       const std::string& label) {
  const auto* v = field(key);
  if (!v) return std::nullopt;
  if (v->is_number_integer() &&
      !(v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(INT64_MAX))) {
    return v->get<std::int64_t>();
  }
  reject(key, label + " must be a whole number.");
  return std::nullopt;
}

std::optional<std::int64_t> JsonBody::required_integer(const std::string& key,
                                                       const std::string& label) {
  // Presence is read first because optional_integer returns nullopt both for an absent value and
  // for a wrong type.
  bool present = json_.contains(key) && !json_[key].is_null();
  auto value = optional_integer(key, label);
  if (!present) reject(key, label + " is required.");
  return value;
}

std::optional<bool> JsonBody::optional_bool(const std::string& key, const std::string& label) {
  const auto* v = field(key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) {
    reject(key, label + " must be true or false.");
    return std::nullopt;
  }
  return v->get<bool>();
}

std::optional<bool> JsonBody::required_bool(const std::string& key, const std::string& label) {
  bool present = json_.contains(key) && !json_[key].is_null();
  auto value = optional_bool(key, label);
  if (!present) reject(key, label + " is required.");
  return value;
}

void JsonBody::finish() {
  for (auto it = json_.begin(); it != json_.end(); ++it) {
    if (!known_.count(it.key()))
      reject(it.key(), "The field \"" + it.key() + "\" is not accepted here.");
  }
  if (errors_.empty()) return;
  nlohmann::ordered_json errors = nlohmann::ordered_json::object();
  for (const auto& [key, list] : errors_) errors[key] = list;
  // ordered_json keeps the error keys in the order the problems were found.
  throw ApiError(422, errors_.front().second.front(), errors);
}

}  // namespace orvelle::http
