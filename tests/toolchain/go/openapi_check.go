// Serves a generated tree in memory (in place of its main.go) and checks
// where its OpenAPI document is answered. ZARN_DOC_PATH is the configured
// path, empty when the document is not served; ZARN_DOC_FILE holds what
// `zarn openapi` writes for the same project.
package main

import (
	"fmt"
	"io"
	"net/http/httptest"
	"os"
)

func main() {
	server := NewServer("", NewRouter(&Services{}))
	path := os.Getenv("ZARN_DOC_PATH")
	failed := 0
	ask := func(method, target string) (int, string, string) {
		rec := httptest.NewRecorder()
		server.Handler.ServeHTTP(rec, httptest.NewRequest(method, target, nil))
		body, _ := io.ReadAll(rec.Body)
		return rec.Code, rec.Header().Get("Content-Type"), string(body)
	}
	fail := func(format string, args ...interface{}) {
		failed++
		fmt.Printf("FAIL  "+format+"\n", args...)
	}
	if path == "" {
		if code, _, _ := ask("GET", "/openapi.json"); code != 404 {
			fail("GET /openapi.json answers %d with the document turned off", code)
		}
	} else {
		want, err := os.ReadFile(os.Getenv("ZARN_DOC_FILE"))
		if err != nil {
			panic(err)
		}
		code, media, body := ask("GET", path)
		if code != 200 || media != "application/json" || body != string(want) {
			fail("GET %s: %d %q, %d bytes (want 200 application/json, the %d bytes of zarn openapi)",
				path, code, media, len(body), len(want))
		}
		rec := httptest.NewRecorder()
		server.Handler.ServeHTTP(rec, httptest.NewRequest("POST", path, nil))
		if rec.Code != 405 || rec.Header().Get("Allow") != "GET" {
			fail("POST %s: %d, Allow %q (want 405, Allow GET)", path, rec.Code, rec.Header().Get("Allow"))
		}
		if path != "/openapi.json" {
			if code, _, _ := ask("GET", "/openapi.json"); code != 404 {
				fail("GET /openapi.json answers %d after the document moved", code)
			}
		}
	}
	if failed > 0 {
		os.Exit(1)
	}
	fmt.Println("openapi checks passed")
}
