// JSON text written straight into a string, for answers too large to build as a tree first (the
// item list: a thousand sealed items make about a megabyte). The text is the same as the tree's
// `Response::json` would give for the same values: strings escaped alike, invalid UTF-8 replaced
// by U+FFFD, no spaces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvelle::http {

// Appends `text` as a JSON string literal, quotes included: `"` and `\` escaped, control
// characters as \b \f \n \r \t or \u00xx, everything else (UTF-8 included) as it is; a byte
// sequence that is not UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);

// Writes values in order; commas come by themselves. The caller keeps the nesting right:
//   JsonWriter w(body);
//   w.begin_object().key("data").begin_array();
//   for (…) w.begin_object().key("id").string(id).end_object();
//   w.end_array().end_object();
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  JsonWriter& begin_object() { return open('{'); }
  JsonWriter& end_object() { return close('}'); }
  JsonWriter& begin_array() { return open('['); }
  JsonWriter& end_array() { return close(']'); }
  // An object member's name; its value is the next thing written.
  JsonWriter& key(std::string_view name) {
    separate();
    append_json_string(out_, name);
    out_ += ':';
    return *this;
  }
  JsonWriter& string(std::string_view value) {
    separate();
    append_json_string(out_, value);
    after_value_ = true;
    return *this;
  }
  JsonWriter& integer(std::int64_t value) {
    separate();
    out_ += std::to_string(value);
    after_value_ = true;
    return *this;
  }
  JsonWriter& null() {
    separate();
    out_ += "null";
    after_value_ = true;
    return *this;
  }

 private:
  void separate() {
    if (after_value_) out_ += ',';
    after_value_ = false;
  }
  JsonWriter& open(char bracket) {
    separate();
    out_ += bracket;
    return *this;
  }
  JsonWriter& close(char bracket) {
    out_ += bracket;
    after_value_ = true;
    return *this;
  }

  std::string& out_;
  bool after_value_ = false;  // the next value needs a comma before it
};

}  // namespace orvelle::http
