// Responses and the one error type handlers throw. Every failure leaves the service as
// `{"message": …}` (plus `"errors": {field: [..]}` for validation) with a sentence a user can act
// on.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "http/event_stream.h"

namespace orvelle::http {

struct Response {
  unsigned status = 200;
  std::string content_type;  // empty for no body
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Set for an answer that stays open: `body` is then unused.
  std::shared_ptr<StreamBody> stream;

  static Response json(unsigned status, const nlohmann::json& body);
  static Response ordered_json(unsigned status, const nlohmann::ordered_json& body);
  static Response no_content();
  static Response text(unsigned status, std::string body, std::string content_type);
  static Response html(unsigned status, std::string body);
};

class ApiError : public std::runtime_error {
 public:
  ApiError(unsigned status, std::string message, nlohmann::ordered_json errors = nullptr)
      : std::runtime_error(message), status_(status), errors_(std::move(errors)) {}
  unsigned status() const { return status_; }
  Response response() const;
  // Adds a member to the answer beside `message`, for a failure that hands back what the caller
  // needs to act on (the current record of a write that came too late, for instance).
  ApiError& with(const std::string& key, nlohmann::ordered_json value) {
    details_[key] = std::move(value);
    return *this;
  }

  static ApiError not_found(std::string message) { return ApiError(404, std::move(message)); }
  static ApiError unauthorized() {
    return ApiError(401, "Your session has ended. Sign in again to continue.");
  }

 private:
  unsigned status_;
  nlohmann::ordered_json errors_;  // field order matters: clients show the first one
  nlohmann::ordered_json details_ = nlohmann::ordered_json::object();
};

Response error_response(unsigned status, const std::string& message);

}  // namespace orvelle::http
