#pragma once
// The Shift record: one row of `shifts`, its texts kept in one buffer.

#include "rules/time_model.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// One row of `shifts`; its JSON form is the Shift object. The nine texts live in one buffer and
// are read as views: a week's read makes tens of thousands of shifts, and five of the texts (the
// two ids, the time zone and the local times) are too long to sit inside a std::string of their
// own, which cost five allocations a shift where one does.
class Shift {
 public:
  // The texts of a shift, to build one from or to change some of them.
  struct Texts {
    std::string_view id, employee_id, timezone;
    std::string_view start_local, end_local;  // "%Y-%m-%dT%H:%M" in `timezone`, as saved
    std::string_view role, notes, location, shift_name;
  };

  Shift() = default;
  Shift(const Texts& texts, rules::Instant start_utc, rules::Instant end_utc, int64_t break_minutes)
      : start_utc(start_utc), end_utc(end_utc), break_minutes(break_minutes) {
    set_texts(texts);
  }
  // In the order of the table's columns.
  Shift(std::string_view id, std::string_view employee_id, rules::Instant start_utc, rules::Instant end_utc,
        std::string_view timezone, std::string_view start_local, std::string_view end_local, int64_t break_minutes,
        std::string_view role, std::string_view notes, std::string_view location, std::string_view shift_name)
      : Shift(Texts{id, employee_id, timezone, start_local, end_local, role, notes, location, shift_name}, start_utc,
              end_utc, break_minutes) {}

  std::string_view id() const { return text(0); }
  std::string_view employee_id() const { return text(1); }
  std::string_view timezone() const { return text(2); }
  std::string_view start_local() const { return text(3); }
  std::string_view end_local() const { return text(4); }
  std::string_view role() const { return text(5); }
  std::string_view notes() const { return text(6); }
  std::string_view location() const { return text(7); }
  std::string_view shift_name() const { return text(8); }

  Texts texts() const {
    return Texts{id(), employee_id(), timezone(), start_local(), end_local(), role(), notes(), location(), shift_name()};
  }
  // The views may point into this shift's own texts.
  void set_texts(const Texts& texts);

  rules::Instant start_utc = 0;
  rules::Instant end_utc = 0;
  int64_t break_minutes = 0;

  // Every field equal: the three numbers and the nine texts.
  bool operator==(const Shift&) const = default;

 private:
  std::string_view text(size_t k) const {
    const size_t from = k == 0 ? 0 : ends_[k - 1];
    return std::string_view(texts_.data() + from, ends_[k] - from);
  }
  std::string texts_;  // the texts one after another, in the order of Texts
  std::array<size_t, 9> ends_{};
};

}  // namespace qv
