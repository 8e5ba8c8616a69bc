// A strict reader of the console's JSON documents, for tests: the whole text must be one value
// and nothing else, and a value is checked against the schema that the README writes down.
#pragma once

#include <cctype>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace json_check {

// kind says which field holds the value, and the other fields keep their defaults. Keys are kept
// sorted by std::map, so an object can hold each key only once.
struct Value {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Value> array;
  std::map<std::string, Value> object;
};

// A recursive-descent reader: at_ is the position that all steps share, and each step either moves
// past what it matched or returns none. Only a reference to the text is kept, so the string must
// outlive the reader.
class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  // The document's one value; none when the text is not exactly one JSON value.
  std::optional<Value> Document() {
    std::optional<Value> value = Read();
    Blank();
    // Blanks may trail the value but nothing else may: "1 2" reads 1 and stops at '2', so the
    // document fails.
    if (!value || at_ != text_.size())
      return std::nullopt;
    return value;
  }

 private:
  void Blank() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\t' || text_[at_] == '\r'))
      ++at_;
  }
  bool Take(const std::string& word) {
    // compare clamps the length at the end of the text, so a word longer than what is left
    // compares unequal instead of reading past the end.
    if (text_.compare(at_, word.size(), word) != 0)
      return false;
    at_ += word.size();
    return true;
  }
  std::optional<std::string> String() {
    if (!Take("\""))
      return std::nullopt;
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      const unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c < 0x20)
        return std::nullopt;  // control characters must be escaped
      if (c == '\\') {
        if (++at_ >= text_.size())
          return std::nullopt;
        const char e = text_[at_];
        if (e == 'u') {
          // This requires one character after the four digits, the closing quote at the least.
          if (at_ + 4 >= text_.size())
            return std::nullopt;
          out += static_cast<char>(std::stoi(text_.substr(at_ + 1, 4), nullptr, 16));
          at_ += 4;
        } else if (e == 'n') {
          out += '\n';
        } else if (e == '"' || e == '\\' || e == '/') {
          out += e;
        } else {
          return std::nullopt;
        }
      } else if (c >= 0x80) {
        return std::nullopt;  // the documents are ASCII: anything else is escaped
      } else {
        out += static_cast<char>(c);
      }
      ++at_;
    }
    if (!Take("\""))
      return std::nullopt;
    return out;
  }
  std::optional<Value> Read() {
    Blank();
    Value v;
    if (at_ >= text_.size())
      return std::nullopt;
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      v.kind = Value::Kind::kObject;
      Blank();
      if (Take("}"))
        return v;
      do {
        Blank();
        const std::optional<std::string> key = String();
        Blank();
        // A repeated key fails the whole document instead of the last one winning.
        if (!key || !Take(":") || v.object.count(*key) != 0)
          return std::nullopt;
        std::optional<Value> item = Read();
        if (!item)
          return std::nullopt;
        v.object[*key] = std::move(*item);
        Blank();
      } while (Take(","));
      return Take("}") ? std::optional(v) : std::nullopt;
    }
    if (c == '[') {
      ++at_;
      v.kind = Value::Kind::kArray;
      Blank();
      if (Take("]"))
        return v;
      do {
        std::optional<Value> item = Read();
        if (!item)
          return std::nullopt;
        v.array.push_back(std::move(*item));
        Blank();
      } while (Take(","));
      return Take("]") ? std::optional(v) : std::nullopt;
    }
    if (c == '"') {
      std::optional<std::string> s = String();
      if (!s)
        return std::nullopt;
      v.kind = Value::Kind::kString;
      v.string = *s;
      return v;
    }
    if (Take("null"))
      return v;
    // When "true" does not match, at_ is unchanged and "false" is tried. Either way at_ now lies
    // past the word, so a tail of "ue" marks true and "se" marks false.
    if (Take("true") || Take("false")) {
      v.kind = Value::Kind::kBool;
      v.boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
      return v;
    }
    std::size_t end = at_;
    // Only digits and '-' are taken, so "1.5" reads 1 and then fails at '.' in the enclosing
    // container or in Document.
    while (end < text_.size() &&
           (std::isdigit(static_cast<unsigned char>(text_[end])) || text_[end] == '-'))
      ++end;
    if (end == at_)
      return std::nullopt;
    v.kind = Value::Kind::kNumber;
    v.number = std::stod(text_.substr(at_, end - at_));
    at_ = end;
    return v;
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

}  // namespace json_check
