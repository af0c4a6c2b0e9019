// A small JSON reader for the tests: enough to read back the program's
// objects and to refuse text that is not JSON.
#ifndef MCSPECTRA_TESTS_JSONREAD_H_
#define MCSPECTRA_TESTS_JSONREAD_H_

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// One parsed value: kind tells which of the other members holds it, and the rest keep their
// defaults. Arrays and objects hold their children by value, so a copy is a whole tree of its own.
struct JValue {
  enum Kind { NUL, BOOL, NUM, STR, ARR, OBJ } kind = NUL;
  bool b = false;
  double num = 0;
  std::string str;
  std::vector<JValue> arr;
  std::vector<std::pair<std::string, JValue>> obj;  // in their order

  // The first member of that name wins. A name that is not there, or a value that is no object,
  // gives a shared NUL value, so lookups can be chained without a check between them. A missing
  // member and a null therefore look alike.
  const JValue& operator[](const std::string& key) const {
    static const JValue missing;
    for (const auto& kv : obj)
      if (kv.first == key) return kv.second;
    return missing;
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> k;
    for (const auto& kv : obj) k.push_back(kv.first);
    return k;
  }
};

// Reads by recursive descent over one position, p_: value() looks at the next character and hands
// over to the method for that kind, which leaves p_ just past what it took.
class JReader {
 public:
  // The one value of text (white space around it allowed); false when the
  // text is not exactly that.
  static bool parse(const std::string& text, JValue* v) {
    JReader r(text);
    r.ws();
    if (!r.value(v)) return false;
    r.ws();
    // Text left after the value, as in "1 2", fails the parse; *v may already be filled by then.
    return r.p_ == text.size();
  }

 private:
  explicit JReader(const std::string& t) : t_(t) {}
  void ws() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\n' ||
                              t_[p_] == '\t' || t_[p_] == '\r'))
      p_++;
  }
  bool lit(const char* w) {
    size_t n = std::string(w).size();
    // A tail shorter than the word compares as different, so a cut "tru" fails and p_ stays where
    // it was.
    if (t_.compare(p_, n, w) != 0) return false;
    p_ += n;
    return true;
  }
  bool value(JValue* v) {
    if (p_ >= t_.size()) return false;
    char c = t_[p_];
    if (c == '{') return object(v);
    if (c == '[') return array(v);
    if (c == '"') {
      v->kind = JValue::STR;
      return string(&v->str);
    }
    // The comma operator makes the assignment first and then returns true.
    if (lit("null")) return v->kind = JValue::NUL, true;
    if (lit("true")) return v->kind = JValue::BOOL, v->b = true, true;
    if (lit("false")) return v->kind = JValue::BOOL, v->b = false, true;
    return number(v);
  }
  bool number(JValue* v) {
    size_t start = p_;
    if (p_ < t_.size() && t_[p_] == '-') p_++;
    // A digit must come here, so strtod() is never given an empty string or a word it knows, such
    // as "inf".
    if (p_ >= t_.size() || t_[p_] < '0' || t_[p_] > '9') return false;
    while (p_ < t_.size() &&
           std::string("0123456789.eE+-").find(t_[p_]) != std::string::npos)
      p_++;
    std::string s = t_.substr(start, p_ - start);
    char* end = nullptr;
    v->kind = JValue::NUM;
    v->num = std::strtod(s.c_str(), &end);
    // The scan takes signs and dots in any order and leaves the verdict to strtod(): for "1-2" it
    // stops at the minus, *end is not the terminator, and the number is refused.
    return *end == '\0';
  }
  bool string(std::string* out) {
    p_++;  // the opening quote
    while (p_ < t_.size() && t_[p_] != '"') {
      unsigned char c = static_cast<unsigned char>(t_[p_]);
      if (c < 0x20) return false;
      if (c != '\\') {
        out->push_back(static_cast<char>(c));
        p_++;
        continue;
      }
      if (++p_ >= t_.size()) return false;
      char e = t_[p_++];
      // The two strings run in step: 'n' is at index 5 of simple, and index 5 of meant is the line
      // feed.
      const std::string simple = "\"\\/bfnrt", meant = "\"\\/\b\f\n\r\t";
      size_t k = simple.find(e);
      if (k != std::string::npos) {
        out->push_back(meant[k]);
      } else if (e == 'u' && p_ + 4 <= t_.size()) {
        unsigned cp = static_cast<unsigned>(
            std::strtoul(t_.substr(p_, 4).c_str(), nullptr, 16));
        p_ += 4;
        // The code is written as UTF-8 in one, two or three bytes: 0xE9 becomes 0xC3 0xA9.
        if (cp < 0x80) {
          out->push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
          out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
          out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
          out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
          out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
          out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
      } else {
        return false;
      }
    }
    if (p_ >= t_.size()) return false;
    p_++;
    return true;
  }
  bool array(JValue* v) {
    v->kind = JValue::ARR;
    p_++;
    ws();
    if (p_ < t_.size() && t_[p_] == ']') return p_++, true;
    for (;;) {
      JValue e;
      ws();
      if (!value(&e)) return false;
      v->arr.push_back(e);
      ws();
      if (p_ < t_.size() && t_[p_] == ',') {
        p_++;
        // A value must follow the comma: in "[1,]" value() meets the bracket and number() refuses
        // it.
        continue;
      }
      if (p_ < t_.size() && t_[p_] == ']') return p_++, true;
      return false;
    }
  }
  bool object(JValue* v) {
    v->kind = JValue::OBJ;
    p_++;
    ws();
    if (p_ < t_.size() && t_[p_] == '}') return p_++, true;
    for (;;) {
      ws();
      std::string key;
      // The quote is checked here because string() skips its first character without looking at
      // it.
      if (p_ >= t_.size() || t_[p_] != '"' || !string(&key)) return false;
      ws();
      if (p_ >= t_.size() || t_[p_++] != ':') return false;
      ws();
      JValue e;
      if (!value(&e)) return false;
      v->obj.emplace_back(key, e);
      ws();
      if (p_ < t_.size() && t_[p_] == ',') {
        p_++;
        continue;
      }
      if (p_ < t_.size() && t_[p_] == '}') return p_++, true;
      return false;
    }
  }
  // A reference, not a copy: the reader lives only inside parse(), so the caller's text outlasts
  // it.
  const std::string& t_;
  size_t p_ = 0;
};

#endif  // MCSPECTRA_TESTS_JSONREAD_H_
