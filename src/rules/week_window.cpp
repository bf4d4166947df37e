/*
 * Checks that the text is a strict date on the configured weekday, then turns local midnight of it
 * and of seven days later into instants, with no fold.
 */
#include "rules/week_window.h"

namespace qv::rules {

Outcome<Window> week_window(std::string_view zone, int64_t week_start, std::string_view day) {
  auto first = parse_date(day);
  if (!first) return fail("Invalid week date");
  if (weekday_index(*first) != week_start) return fail("Date must be the configured first day of the week");
  auto next = add_days(*first, 7);
  if (!next) return fail("Invalid week date");
  // format_date has a value here: both days passed the year range checks of parse_date and
  // add_days.
  auto from = local_to_utc(*format_date(*first) + "T00:00", zone, std::nullopt);
  if (!from) return std::unexpected(from.error());
  auto to = local_to_utc(*format_date(*next) + "T00:00", zone, std::nullopt);
  if (!to) return std::unexpected(to.error());
  return Window{*from, *to};
}

}  // namespace qv::rules
