// Serves the clashes tree in memory and checks that every wire name its
// contract carries travels as written, however the Go names were told
// apart: fields and query keys that meet in Go (StartTime, StartTime_,
// startTime, start_time, a_b, aB, AB, _), enum values that meet (ASC/asc,
// red/red_/Red/_, Etc_GMT_0/Etc_GMT0, in_progress/inProgress/InProgress, a
// value spelling its type), a child that narrows a string to an enum and
// makes a required field optional, and two actions whose methods meet. It
// replaces the tree's main.go.
package main

import (
	"bytes"
	"context"
	"encoding/json"
	"fmt"
	"io"
	"net/http/httptest"
	"os"
	"reflect"

	"example.com/zarn-generated/internal/models"
)

type widgets struct{}

var lastQuery *models.Window

func (widgets) GetItem(_ context.Context, id string) (*models.WidgetsService, error) {
	return &models.WidgetsService{Id: int64(len(id))}, nil
}
func (widgets) GetItem2(_ context.Context, name string) (*models.IWidgetsService, error) {
	return &models.IWidgetsService{Id: int64(100 + len(name))}, nil
}
func (widgets) Window(_ context.Context, in *models.Window, q *models.Window) (*models.Window, error) {
	lastQuery = q
	return in, nil
}
func (widgets) Audit(_ context.Context, in *models.AuditEntry) (*models.AuditEntry, error) { return in, nil }
func (widgets) Extension(_ context.Context, in *models.Extension) (*models.ExtensionSchema, error) {
	return &models.ExtensionSchema{Schema: in.Name}, nil
}

type apps struct{}

func (apps) List(_ context.Context, v2 string) (*models.X_2fa, error) { return &models.X_2fa{Code: v2}, nil }

type twenty struct{}

func (twenty) Private(_ context.Context, in *models.X_Private) (*models.X_Private, error) { return in, nil }
func (twenty) Colors(context.Context) (*models.Direction, error) {
	d := models.DirectionAsc2
	return &d, nil
}

var failures int

func fail(format string, args ...interface{}) {
	failures++
	fmt.Fprintf(os.Stderr, "FAIL: "+format+"\n", args...)
}

// canonical re-encodes a JSON text with sorted keys, so that two texts
// compare by content.
func canonical(text string) string {
	var v interface{}
	if err := json.Unmarshal([]byte(text), &v); err != nil {
		return "invalid JSON: " + text
	}
	out, _ := json.Marshal(v)
	return string(out)
}

func main() {
	h := handler(&Services{Widgets: widgets{}, X1clickApplications: apps{}, X20: twenty{}})
	call := func(method, path, body string) (int, string) {
		req := httptest.NewRequest(method, path, bytes.NewBufferString(body))
		if body != "" {
			req.Header.Set("Content-Type", "application/json")
		}
		rec := httptest.NewRecorder()
		h.ServeHTTP(rec, req)
		out, _ := io.ReadAll(rec.Body)
		return rec.Code, string(out)
	}
	echo := func(path, body string) {
		code, got := call("POST", path, body)
		if code != 201 || canonical(got) != canonical(body) {
			fail("POST %s %s: %d %s", path, body, code, got)
		}
	}

	window := `{"StartTime":"a","StartTime_":"b","startTime":"c","start_time":4,"a_b":5,"aB":6,"AB":true,"_":"u"}`
	echo("/widgets/window?StartTime=qa&StartTime_=qb&startTime=qc&start_time=7&a_b=8&aB=9&AB=false&_=qu", window)
	want := models.Window{StartTime: "qa", StartTime2: "qb", AB: 8, AB2: 9, X: "qu"}
	if lastQuery == nil || lastQuery.StartTime3 == nil || *lastQuery.StartTime3 != "qc" || lastQuery.StartTime4 == nil ||
		*lastQuery.StartTime4 != 7 || lastQuery.Ab == nil || *lastQuery.Ab {
		fail("query keys: %+v", lastQuery)
	} else if q := *lastQuery; q.StartTime != want.StartTime || q.StartTime2 != want.StartTime2 || q.AB != want.AB ||
		q.AB2 != want.AB2 || q.X != want.X {
		fail("query keys: %+v", q)
	}
	// Optional fields stay absent.
	echo("/widgets/window?StartTime=a&StartTime_=b&a_b=1&aB=2&_=u", `{"StartTime":"a","StartTime_":"b","a_b":1,"aB":2,"_":"u"}`)

	// The child narrows type to Zone and tags to Color[], makes limit
	// optional and cursor required.
	echo("/widgets/audit", `{"type":"Etc_GMT0","tags":["red","red_","Red","_"],"cursor":"c"}`)
	echo("/widgets/audit", `{"type":"inProgress","tags":[],"limit":3,"cursor":"c"}`)
	for _, bad := range []string{
		`{"type":"plain text","tags":[],"cursor":"c"}`,
		`{"type":"Etc_GMT_0","tags":["RED"],"cursor":"c"}`,
		`{"type":"InProgress","tags":[]}`,
	} {
		if code, got := call("POST", "/widgets/audit", bad); code != 400 {
			fail("POST /widgets/audit %s: %d %s, want 400", bad, code, got)
		}
	}

	for path, want := range map[string]string{
		"/widgets/abc":          `{"id":3}`,
		"/widgets/by-name/abcd": `{"id":104}`,
		"/1-click/apps/x":       `{"code":"x"}`,
		"/2.0/colors":           `"asc"`,
	} {
		if code, got := call("GET", path, ""); code != 200 || canonical(got) != canonical(want) {
			fail("GET %s: %d %s, want %s", path, code, got, want)
		}
	}
	if code, got := call("POST", "/widgets/extension", `{"name":"n"}`); code != 201 || canonical(got) != `{"schema":"n"}` {
		fail("POST /widgets/extension: %d %s", code, got)
	}

	// Every value of every enum reads as its own constant and writes back
	// as written; a spelling the contract does not list is refused.
	consts := []struct {
		text string
		got  func([]byte) (interface{}, error)
		want interface{}
	}{
		{`"ASC"`, decodeAs[models.Direction], models.DirectionAsc},
		{`"asc"`, decodeAs[models.Direction], models.DirectionAsc2},
		{`"DESC"`, decodeAs[models.Direction], models.DirectionDesc2},
		{`"red_"`, decodeAs[models.Color], models.ColorRed2},
		{`"Red"`, decodeAs[models.Color], models.ColorRed3},
		{`"_"`, decodeAs[models.Color], models.Color2},
		{`"Etc_GMT_0"`, decodeAs[models.Zone], models.ZoneEtcGmt0},
		{`"InProgress"`, decodeAs[models.Zone], models.ZoneInProgress3},
		{`"_"`, decodeAs[models.EnabledEvent], models.EnabledEvent2},
		{`"EnabledEvent"`, decodeAs[models.EnabledEvent], models.EnabledEventEnabledEvent},
		{`"enabled_event"`, decodeAs[models.EnabledEvent], models.EnabledEventEnabledEvent2},
	}
	for _, c := range consts {
		got, err := c.got([]byte(c.text))
		back, _ := json.Marshal(got)
		if err != nil || !reflect.DeepEqual(got, c.want) || string(back) != c.text {
			fail("enum value %s: %v %v %s", c.text, got, err, back)
		}
	}
	if _, err := decodeAs[models.Direction]([]byte(`"Asc"`)); err == nil {
		fail("Direction took \"Asc\"")
	}

	if failures > 0 {
		os.Exit(1)
	}
	fmt.Println("clashes: every wire name kept")
}

func decodeAs[T any](data []byte) (interface{}, error) {
	var v T
	err := json.Unmarshal(data, &v)
	return v, err
}
