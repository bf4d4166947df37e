#include "location_schedule/snapshot_text.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace qv {

bool is_readable_snapshot(std::string_view text) {
  if (read_plain_snapshot(text)) return true;
  auto document = parse_json(text);
  return document && document->is_object();
}

namespace {
// A week's snapshot nests four levels deep; deeper texts are left to the general parser.
constexpr int kMaxDepth = 32;

// Reads the plain form and writes each value's equality key as it goes, so the text is walked
// once and no tree is built: this is what the first status of a published week costs in a fresh
// process. Every `false` means "not the plain form", never "not JSON": the general path decides.
// It pays: on the L workspace (a 6.9 MB snapshot of its published week), `quorvale-dispatch`
// answering one `load` of that week took 0.21 s (0.13 s of processor time, 58 MB at most) with
// it and 0.42 s (0.28 s, 96 MB) on the general path alone (SQLite placing the snapshot, then
// parse_json and stored_snapshot), medians of 20 runs each, interleaved. Later loads of the same
// connection reuse what was read, so BM_LoadPublished does not show it.
class PlainReader {
 public:
  explicit PlainReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  std::optional<PlainSnapshot> read() {
    PlainSnapshot snapshot;
    snapshot.content.whole_week = true;
    snapshot.content.settings = "n";  // an absent member reads as null
    snapshot.content.employees = "n";
    skip_space();
    if (!take('{')) return std::nullopt;
    std::unordered_set<std::string_view> names;
    skip_space();
    if (!take('}')) {
      for (;;) {
        std::string_view name;
        if (!member_name(name) || !names.insert(name).second) return std::nullopt;
        bool read = false;
        if (name == "location") {
          read = location(snapshot);
        } else if (name == "settings") {
          snapshot.content.settings.clear();
          read = value(snapshot.content.settings, 1);
        } else if (name == "employees") {
          snapshot.content.employees.clear();
          read = value(snapshot.content.employees, 1);
        } else if (name == "shifts") {
          read = list(snapshot.content.shifts);
        } else if (name == "requirements") {
          read = list(snapshot.content.requirements);
        } else {
          std::string ignored;
          read = value(ignored, 1);
        }
        if (!read) return std::nullopt;
        auto more = another_item('}');
        if (!more) return std::nullopt;
        if (!*more) break;
      }
    }
    skip_space();
    if (at_ != end_) return std::nullopt;
    return snapshot;
  }

 private:
  struct Member {
    std::string_view name;
    size_t begin = 0;
    size_t end = 0;
  };

  bool peek(char c) const { return at_ != end_ && *at_ == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++at_;
    return true;
  }
  void skip_space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }
  // After an item of an object or a list: true when a separator says another follows, false when
  // `close` ends it, nothing when neither stands there.
  std::optional<bool> another_item(char close) {
    skip_space();
    if (take(',')) {
      skip_space();
      return true;
    }
    if (take(close)) return false;
    return std::nullopt;
  }
  unsigned byte(size_t ahead) const {
    return static_cast<size_t>(end_ - at_) > ahead ? static_cast<unsigned char>(at_[ahead]) : 0;
  }

  // One well-formed UTF-8 sequence of two to four bytes.
  bool utf8_sequence() {
    auto in = [](unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; };
    const unsigned lead = byte(0);
    size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (in(lead, 0xC2, 0xDF)) {
      length = 2;
    } else if (in(lead, 0xE0, 0xEF)) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (in(lead, 0xF0, 0xF4)) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (!in(byte(1), low, high)) return false;
    for (size_t i = 2; i < length; ++i) {
      if (!in(byte(i), 0x80, 0xBF)) return false;
    }
    at_ += length;
    return true;
  }

  bool hex4(unsigned& code) {
    code = 0;
    for (size_t i = 0; i < 4; ++i) {
      const unsigned c = byte(i);
      unsigned digit = 0;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return false;
      }
      code = code * 16 + digit;
    }
    at_ += 4;
    return true;
  }

  // A string at `at_`, its text decoded; `escaped` tells whether it held escapes.
  bool string(std::string_view& text, bool& escaped) {
    ++at_;
    const char* start = at_;
    escaped = false;
    while (at_ != end_ && *at_ != '\\') {
      const unsigned c = byte(0);
      if (c == '"') {
        text = std::string_view(start, at_);
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c < 0x80) {
        ++at_;
      } else if (!utf8_sequence()) {
        return false;
      }
    }
    escaped = true;
    decoded_.assign(start, at_);
    while (at_ != end_) {
      const unsigned c = byte(0);
      if (c == '"') {
        ++at_;
        text = decoded_;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        const char* from = at_;
        if (!utf8_sequence()) return false;
        decoded_.append(from, at_);
        continue;
      }
      ++at_;
      if (c != '\\') {
        decoded_ += static_cast<char>(c);
        continue;
      }
      const unsigned kind = byte(0);
      ++at_;
      switch (kind) {
        case '"': decoded_ += '"'; break;
        case '\\': decoded_ += '\\'; break;
        case '/': decoded_ += '/'; break;
        case 'b': decoded_ += '\b'; break;
        case 'f': decoded_ += '\f'; break;
        case 'n': decoded_ += '\n'; break;
        case 'r': decoded_ += '\r'; break;
        case 't': decoded_ += '\t'; break;
        case 'u': {
          unsigned code = 0;
          if (!hex4(code) || (code >= 0xD800 && code <= 0xDFFF)) return false;  // pairs go the general way
          if (code < 0x80) {
            decoded_ += static_cast<char>(code);
          } else if (code < 0x800) {
            decoded_ += static_cast<char>(0xC0 | (code >> 6));
            decoded_ += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            decoded_ += static_cast<char>(0xE0 | (code >> 12));
            decoded_ += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            decoded_ += static_cast<char>(0x80 | (code & 0x3F));
          }
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  // A member name and its colon: names with escapes are compared otherwise by SQLite's path
  // lookup than by the general parser, so they are not the plain form.
  bool member_name(std::string_view& name) {
    bool escaped = false;
    if (!peek('"') || !string(name, escaped) || escaped) return false;
    skip_space();
    if (!take(':')) return false;
    skip_space();
    return true;
  }

  bool literal(std::string_view word) {
    if (static_cast<size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // An integer as the general parser keeps it (a signed or unsigned 64-bit number); fractions,
  // exponents and longer numbers go the general way.
  bool number(std::string& out) {
    const char* start = at_;
    const bool negative = take('-');
    if (peek('0')) {
      ++at_;
    } else if (at_ != end_ && *at_ >= '1' && *at_ <= '9') {
      while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    } else {
      return false;
    }
    if (peek('.') || peek('e') || peek('E')) return false;
    const std::string_view digits(start + (negative ? 1 : 0), at_);
    if (digits.size() > 18) return false;
    out += 'i';
    if (negative && digits != "0") out += '-';
    out += digits;
    out += ';';
    return true;
  }

  bool value(std::string& out, int depth) {
    if (at_ == end_) return false;
    switch (*at_) {
      case '{':
        return object(out, depth + 1, nullptr);
      case '[':
        return array(out, depth + 1);
      case '"': {
        std::string_view text;
        bool escaped = false;
        if (!string(text, escaped)) return false;
        append_equality_text(text, out);
        return true;
      }
      case 't':
        out += 't';
        return literal("true");
      case 'f':
        out += 'f';
        return literal("false");
      case 'n':
        out += 'n';
        return literal("null");
      default:
        return number(out);
    }
  }

  // An object's key: its members in byte order of their names, those holding null left out. The
  // members' keys are written into this depth's buffer first, then copied out in order.
  bool object(std::string& out, int depth, std::string* location_text) {
    if (depth > kMaxDepth) return false;
    ++at_;
    std::string& values = values_[depth];
    std::vector<Member>& members = members_[depth];
    values.clear();
    members.clear();
    skip_space();
    if (!take('}')) {
      for (;;) {
        Member entry;
        if (!member_name(entry.name)) return false;
        entry.begin = values.size();
        if (location_text != nullptr && entry.name == "location" && peek('"')) {
          std::string_view text;
          bool escaped = false;
          if (!string(text, escaped)) return false;
          location_text->assign(text);
          append_equality_text(text, values);
        } else if (!value(values, depth)) {
          return false;
        }
        entry.end = values.size();
        members.push_back(entry);
        auto more = another_item('}');
        if (!more) return false;
        if (!*more) break;
      }
    }
    std::ranges::sort(members, {}, &Member::name);
    out += '{';
    for (size_t i = 0; i < members.size(); ++i) {
      if (i > 0 && members[i].name == members[i - 1].name) return false;  // which one counts differs
      const std::string_view key(values.data() + members[i].begin, members[i].end - members[i].begin);
      if (key == "n") continue;
      append_equality_text(members[i].name, out);
      out += key;
    }
    out += '}';
    return true;
  }

  bool array(std::string& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++at_;
    out += '[';
    skip_space();
    if (!take(']')) {
      for (;;) {
        if (!value(out, depth)) return false;
        auto more = another_item(']');
        if (!more) return false;
        if (!*more) break;
      }
    }
    out += ']';
    return true;
  }

  // The shifts or the requirements: each entry (as the list keeps its key) and where it is.
  template <class Entry>
  bool list(StoredEntries<Entry>& stored) {
    if (!peek('[')) {
      std::string ignored;
      return value(ignored, 1);
    }
    ++at_;
    stored.is_array = true;
    skip_space();
    if (take(']')) return true;
    for (;;) {
      // Written into buffers kept from entry to entry, then copied once at their size.
      entry_.clear();
      location_.clear();
      if (!(peek('{') ? object(entry_, 3, &location_) : value(entry_, 2))) return false;
      stored.at_location[location_].push_back(stored.entries.size());
      stored.entries.push_back(stored_entry(entry_, stored));
      auto more = another_item(']');
      if (!more) return false;
      if (!*more) return true;
    }
  }

  // The top-level location: null for the whole week, a text for one location, and a number or a
  // boolean for none; a text with escapes, an object or a list go the general way, as SQLite's
  // path lookup gives those in forms of its own.
  bool location(PlainSnapshot& snapshot) {
    if (peek('"')) {
      std::string_view text;
      bool escaped = false;
      if (!string(text, escaped) || escaped) return false;
      snapshot.place = SnapshotPlace::at_location;
      snapshot.location.assign(text);
    } else if (peek('n')) {
      if (!literal("null")) return false;
      snapshot.place = SnapshotPlace::whole_week;
    } else if (peek('{') || peek('[')) {
      return false;
    } else {
      std::string ignored;
      if (!value(ignored, 1)) return false;
      snapshot.place = SnapshotPlace::other_location_value;
    }
    snapshot.content.whole_week = snapshot.place == SnapshotPlace::whole_week;
    return true;
  }

  const char* at_;
  const char* end_;
  std::string decoded_;
  std::string entry_;
  std::string location_;
  std::array<std::string, kMaxDepth + 1> values_;
  std::array<std::vector<Member>, kMaxDepth + 1> members_;
};
}  // namespace

std::optional<PlainSnapshot> read_plain_snapshot(std::string_view text) { return PlainReader(text).read(); }

}  // namespace qv
