// Strict reading of the small JSON records the host stores and receives.
//
// nlohmann::json::parse keeps the last of two equal keys without a word and skips a byte-order
// mark; the records here must refuse both. The field helpers give every decoder the same error
// texts, which name the field and the problem but never echo a string value (it may be a secret).
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvelle::strict_json {

// A text or value that does not decode; what() is the text passed back to the page.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses exactly one JSON value with nothing but JSON white space around it. A key given twice in
// any object, a byte-order mark, comments, and nesting deeper than kMaxDepth are errors.
nlohmann::json parse(std::string_view text);

inline constexpr std::size_t kMaxDepth = 256;

// "a string", "an array", "null", ... for error texts.
std::string describe_type(const nlohmann::json& value);

// Throws DecodeError("expected an object, found …") unless value is an object.
void require_object(const nlohmann::json& value);

// The value of a required key of an object: "missing field `name`" when absent.
const nlohmann::json& require_field(const nlohmann::json& object, const char* name);

// A required string field: "field `name` must be a string, found a number" otherwise.
std::string require_string(const nlohmann::json& object, const char* name);

}  // namespace orvelle::strict_json
