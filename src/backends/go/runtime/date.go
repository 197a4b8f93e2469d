// Runtime support of the generated Go tree, written verbatim below the
// file's banner, package clause and imports (what precedes the first line
// after the import block is not copied).
// Date is renamed, as a whole word, to the calendar-date type's name.
package models

import (
	"encoding/json"
	"time"
)

// Date is a calendar date, written YYYY-MM-DD on the wire.
type Date struct {
	time.Time
}

// MarshalJSON writes the date as "YYYY-MM-DD".
func (d Date) MarshalJSON() ([]byte, error) {
	return json.Marshal(d.Format("2006-01-02"))
}

// UnmarshalJSON reads a "YYYY-MM-DD" text, a day of the real calendar.
func (d *Date) UnmarshalJSON(data []byte) error {
	return decode[Date](d, data, readDate)
}

func readDate(dst *Date, d *decoder, path string, raw json.RawMessage) {
	if s, ok := text(raw); ok && isDate(s) {
		if t, err := time.Parse("2006-01-02", s); err == nil {
			dst.Time = t
			return
		}
	}
	d.fail(path, "must be a date (YYYY-MM-DD)")
}
