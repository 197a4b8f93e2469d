// The texts a date, datetime or uuid value is written as, in defaults and on
// the wire alike: one rule for the validator, the importer and every
// generated server.
#pragma once

#include <string_view>

namespace zarn::ast {

// IsDateText: YYYY-MM-DD, a day of the real calendar.
bool IsDateText(std::string_view s);
// IsDateTimeText: RFC 3339 with upper-case "T" and "Z": a date, "T",
// hh:mm:ss, an optional fraction, then "Z" or a ±hh:mm offset.
bool IsDateTimeText(std::string_view s);
// IsUUIDText: the 8-4-4-4-12 hex form, any version or variant, either case.
bool IsUUIDText(std::string_view s);

}  // namespace zarn::ast
