/*
 * Parses JSON text through nlohmann's SAX interface into a DOM that refuses a repeated key, a
 * leading byte-order mark, comments and nesting past kMaxDepth, and provides field checks that
 * share one set of error texts. parse hands the text to StrictDomBuilder, which keeps a stack of
 * pointers to the open containers and a slot for the member a key just announced. A callback that
 * returns false stops the parser, and parse then turns the message the builder recorded into a
 * DecodeError.
 */
#include "session/strict_json.h"

#include <vector>

namespace orvelle::strict_json {
namespace {

using json = nlohmann::json;

// Builds the DOM like nlohmann's own SAX DOM parser, but stops at the first repeated key.
class StrictDomBuilder {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  // The parser reports only numbers written with a minus sign here; "-0" becomes -0.0 so that
  // no decoder mistakes it for a plain, non-negative 0.
  bool number_integer(number_integer_t value) { return value == 0 ? put(-0.0) : put(value); }
  bool number_unsigned(number_unsigned_t value) { return put(value); }
  bool number_float(number_float_t value, const string_t& /*raw*/) { return put(value); }
  bool string(string_t& value) { return put(std::move(value)); }
  bool binary(binary_t& value) { return put(json::binary(std::move(value))); }

  bool start_object(std::size_t /*elements*/) { return open(json::object()); }
  bool start_array(std::size_t /*elements*/) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // Checks the innermost open object before inserting. For a new name, operator[] creates a null
  // member and slot_ takes its address, so place writes the next value or container for that key
  // there.
  bool key(string_t& name) {
    json& object = *stack_.back();
    if (object.contains(name)) {
      error_ = "duplicate field `" + name + "`";
      return false;
    }
    slot_ = &object[name];
    return true;
  }

  // Keeps the library's reason but cuts its bracketed id and its echo of the last token. Returning
  // false ends the parse, and parse then throws with error_.
  bool parse_error(std::size_t /*position*/, const std::string& last_token,
                   const nlohmann::detail::exception& ex) {
    std::string message = ex.what();
    // Drop the "[json.exception.parse_error.101] " prefix.
    if (auto end = message.find("] ");
        message.starts_with("[json.exception.") && end != message.npos)
      message.erase(0, end + 2);
    // The token read last may be part of a secret string: never repeat it.
    const std::string echo = "; last read: '" + last_token + "'";
    if (auto at = message.find(echo); at != message.npos) message.erase(at, echo.size());
    error_ = "not valid JSON: " + message;
    return false;
  }

  json take_root() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  // Stores a value at the parser's current position and returns its address. The value becomes
  // root_ when nothing is open, is appended when the innermost container is an array, and
  // otherwise goes into the member slot that key() prepared. open pushes that address, so nested
  // containers are filled in place.
  template <typename Value>
  json* place(Value&& value) {
    if (stack_.empty()) {
      root_ = json(std::forward<Value>(value));
      return &root_;
    }
    json& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(json(std::forward<Value>(value)));
      return &top.back();
    }
    *slot_ = json(std::forward<Value>(value));
    return slot_;
  }

  template <typename Value>
  bool put(Value&& value) {
    place(std::forward<Value>(value));
    return true;
  }

  // The check runs before placing. With kMaxDepth 256, containers at depths 1 to 256 open, and the
  // 257th fails while stack_ holds 256.
  bool open(json container) {
    if (stack_.size() >= kMaxDepth) {
      error_ = "not valid JSON: nesting deeper than " + std::to_string(kMaxDepth) + " levels";
      return false;
    }
    stack_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  json root_;
  std::vector<json*> stack_;
  json* slot_ = nullptr;
  std::string error_;
};

}  // namespace

// The mark is refused here because the library's parser would skip it. strict=true makes any text
// after the value an error, and ignore_comments=false makes comments errors. If the parse fails
// without any callback having set error_, the generic text is used.
json parse(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF"))
    throw DecodeError("not valid JSON: a byte-order mark comes before the value");
  StrictDomBuilder builder;
  const bool ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
  if (!ok) throw DecodeError(builder.error().empty() ? "not valid JSON" : builder.error());
  return builder.take_root();
}

std::string describe_type(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::object:
      return "an object";
    case json::value_t::array:
      return "an array";
    case json::value_t::string:
      return "a string";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return "a number";
    case json::value_t::binary:
      return "binary data";
    case json::value_t::discarded:
      break;
  }
  return "an unreadable value";
}

void require_object(const json& value) {
  if (!value.is_object()) throw DecodeError("expected an object, found " + describe_type(value));
}

const json& require_field(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) throw DecodeError(std::string("missing field `") + name + "`");
  return *it;
}

std::string require_string(const json& object, const char* name) {
  const json& value = require_field(object, name);
  if (!value.is_string())
    throw DecodeError(std::string("field `") + name + "` must be a string, found " +
                      describe_type(value));
  return value.get<std::string>();
}

}  // namespace orvelle::strict_json
