// Serves the go-edge tree in memory with small stubs and checks what only
// that contract exercises: Go keywords and handler locals as path parameters,
// a repeated parameter, input of a GET read from the query string, scalar and
// date outputs, [] for an empty list, defaults, a trailing-slash path, a
// service error with its own status and a field declared again down a chain
// of models. It replaces the tree's main.go.
package main

import (
	"context"
	"fmt"
	"io"
	"net/http/httptest"
	"os"
	"strings"
	"time"

	"example.com/zarn-generated/internal/models"
)

type statusError struct{ status int }

func (e statusError) Error() string   { return "busy" }
func (e statusError) StatusCode() int { return e.status }

var seen []string

type counters struct{}

func (counters) Total(context.Context) (int64, error)         { return 7, nil }
func (counters) Names(context.Context) ([]string, error)      { return nil, nil }
func (counters) List(context.Context) ([]models.Empty, error) { return nil, nil }
func (counters) Day(context.Context) (*models.Date, error) {
	return &models.Date{Time: time.Date(2024, 2, 29, 0, 0, 0, 0, time.UTC)}, nil
}

type routesSvc struct{}

func (routesSvc) List(context.Context) ([]models.User_profile, error) { return nil, statusError{409} }

type store struct{}

func (store) Lookup(_ context.Context, a, b, c, d, e, f, g, h, i, j, k, l string, q *models.Filter) (*models.User_profile, error) {
	return &models.User_profile{Name: strings.Join([]string{a, b, c, d, e, f, g, h, i, j, k, l}, ","), Tags: &q.Ids}, nil
}

type build struct{}

func (build) Keywords(_ context.Context, typ, fn, rng string, in *models.User_profile) error {
	seen = append(seen, typ, fn, rng, string(in.Phase), in.Born.Format("2006-01-02"))
	return nil
}
func (build) Search(_ context.Context, in *models.Filter) (*models.Filter, error) { return in, nil }
func (build) Layered(_ context.Context, in *models.Top) (*models.Top, error)    { return in, nil }

type amd64 struct{}

func (amd64) Home(context.Context) error                            { return nil }
func (amd64) Pair(_ context.Context, a, b string) ([]string, error) { return []string{a, b}, nil }

func main() {
	server := NewServer("", NewRouter(&Services{Counters: counters{}, Routes: routesSvc{}, StoreTest: store{}, BuildLinux: build{}, Amd64: amd64{}}))
	failed := 0
	check := func(method, path, body string, status int, want string) {
		rec := httptest.NewRecorder()
		req := httptest.NewRequest(method, path, strings.NewReader(body))
		if body != "" {
			req.Header.Set("Content-Type", "application/json")
		}
		server.Handler.ServeHTTP(rec, req)
		got, _ := io.ReadAll(rec.Body)
		text := strings.TrimSpace(string(got))
		if rec.Code != status || !strings.Contains(text, want) || (want == "" && text != "") {
			failed++
			fmt.Printf("FAIL  %s %s: %d %s (want %d with %q)\n", method, path, rec.Code, text, status, want)
		}
	}
	check("GET", "/counters/total", "", 200, "7")
	check("GET", "/counters/names", "", 200, "[]")
	check("GET", "/counters/list", "", 200, "[]")
	check("GET", "/counters/day", "", 200, `"2024-02-29"`)
	check("GET", "/r", "", 409, `{"error":"busy"}`)
	check("GET", "/users", "", 200, "")
	check("GET", "/users/", "", 200, "")
	check("GET", "/users/pair/1/to/2", "", 200, `["1","2"]`)
	check("GET", "/shadow/1/2/3/4/5/6/7/8/9/10/11/12?ids=x&ids=y", "", 200,
		`"name":"1,2,3,4,5,6,7,8,9,10,11,12"`)
	check("GET", "/shadow/1/2/3/4/5/6/7/8/9/10/11/12?ids=x&ids=y", "", 200, `"tags":["x","y"]`)
	check("GET", "/shadow/1/2/3/4/5/6/7/8/9/10/11/12", "", 400, `{"message":"is required","path":"ids"}`)
	check("GET", "/k/search?phase=in_review&min=1.5&active=true&ids=a&ids=b", "", 200,
		`{"phase":"in_review","min":1.5,"active":true,"ids":["a","b"]}`)
	check("GET", "/k/search?ids=a&min=x", "", 400, `{"message":"must be a float","path":"min"}`)
	check("GET", "/k/search?ids=a&phase=done", "", 400, `"Validation failed"`)
	profile := `{"name":"n","seen":{"x":"2024-01-02T03:04:05Z"},"scores":[{"a":1}],"friends":[],"born":"2024-02-29"}`
	check("POST", "/k/t/f/r", profile, 201, "")
	check("POST", "/k/t/f/r", `{"name":"n","born":"2024-02-30"}`, 400, `{"message":"must be a date (YYYY-MM-DD)","path":"born"}`)
	check("POST", "/k/t/f/r", `{"name":"n"}`, 400, `{"message":"is required","path":"seen"}`)
	// note belongs to Layered: its default, and each reason once.
	check("POST", "/k/layered", `{"level":1,"top":true}`, 201, `"note":"layered"`)
	check("POST", "/k/layered", `{"level":1,"top":true,"note":"x"}`, 201, `"note":"x"`)
	check("POST", "/k/layered", `{"note":5,"top":true}`, 400,
		`"details":[{"message":"is required","path":"level"},{"message":"must be a string","path":"note"}]`)
	if got := strings.Join(seen, " "); got != "t f r draft 2024-02-29" {
		failed++
		fmt.Printf("FAIL  keywords reached the service as %q\n", got)
	}
	if failed > 0 {
		os.Exit(1)
	}
	fmt.Println("edge checks passed")
}
