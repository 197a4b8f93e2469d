// Drives a zarn server through the client oapi-codegen generates from the
// server's OpenAPI document (package client, beside this file at run time).
//
//	go run . <base-url>
//
// Prints "ok <step>" per step; exits 1 on the first failure.
package main

import (
	"bytes"
	"context"
	"fmt"
	"io"
	"mime"
	"net/http"
	"os"
	"strings"
	"time"

	"github.com/getkin/kin-openapi/openapi3"
	"github.com/oapi-codegen/oapi-codegen/v2/pkg/securityprovider"
	openapi_types "github.com/oapi-codegen/runtime/types"

	"zarn.test/goclient/client"
)

func fail(format string, args ...any) {
	fmt.Printf("FAIL "+format+"\n", args...)
	os.Exit(1)
}

func ok(step string) { fmt.Println("ok", step) }

// describe shows an answer the check did not expect.
func describe(resp *http.Response, body []byte) string {
	if resp == nil {
		return "no answer"
	}
	return fmt.Sprintf("%d %s: %s", resp.StatusCode, resp.Header.Get("Content-Type"), bytes.TrimSpace(body))
}

func main() {
	if len(os.Args) != 2 {
		fmt.Fprintln(os.Stderr, "usage: goclient BASE-URL")
		os.Exit(2)
	}
	base := strings.TrimRight(os.Args[1], "/")
	ctx, cancel := context.WithTimeout(context.Background(), 60*time.Second)
	defer cancel()
	httpClient := &http.Client{Timeout: 10 * time.Second}

	api, err := client.NewClientWithResponses(base, client.WithHTTPClient(httpClient))
	if err != nil {
		fail("client: %v", err)
	}

	echo(ctx, api)
	invalid(ctx, api)
	guarded(ctx, base, httpClient)
	document(ctx, base, httpClient)
}

// echo: a Probe whose int is past 32 bits goes out and comes back exactly,
// with the default the server fills in.
func echo(ctx context.Context, api *client.ClientWithResponses) {
	sent := time.Date(2024, 5, 6, 7, 8, 9, 0, time.FixedZone("", 2*3600))
	in := client.Probe{
		N:    3000000000,
		X:    1.25,
		B:    true,
		S:    "text",
		D:    openapi_types.Date{Time: time.Date(2024, 2, 29, 0, 0, 0, 0, time.UTC)},
		T:    sent,
		U:    openapi_types.UUID{0x12, 0x34, 0x56, 0x78, 0x12, 0x34, 0x40, 0x00, 0x80, 0x00, 0, 0, 0, 0, 0, 1},
		E:    client.High,
		List: []int64{1, -2},
		Map:  map[string]int64{"a": 1},
		Kids: []client.ProbeChild{{S: "k"}},
	}
	res, err := api.ProbeEchoWithResponse(ctx, in)
	if err != nil {
		fail("Probe.echo: %v", err)
	}
	out := res.JSON201
	if out == nil {
		fail("Probe.echo: expected 201 with a Probe, got %s", describe(res.HTTPResponse, res.Body))
	}
	if out.N != 3000000000 {
		fail("Probe.echo: n came back as %d", out.N)
	}
	if out.Def == nil || *out.Def != 7 {
		fail("Probe.echo: def was not filled in with 7: %s", res.Body)
	}
	if !out.T.Equal(sent) || out.D.String() != "2024-02-29" || out.U != in.U || out.E != client.High {
		fail("Probe.echo: the answer differs from what was sent: %s", res.Body)
	}
	if out.Opt != nil || out.Child != nil {
		fail("Probe.echo: optional fields that were not sent came back: %s", res.Body)
	}
	ok("Probe.echo carries n = 3000000000 both ways")
}

// invalid: a body whose n is a string is refused with the contract's error.
func invalid(ctx context.Context, api *client.ClientWithResponses) {
	body := `{"n":"3000000000","x":1,"b":true,"s":"","d":"2024-01-01","t":"2024-01-01T00:00:00Z",` +
		`"u":"12345678-1234-4000-8000-000000000001","e":"low","list":[],"map":{},"kids":[]}`
	res, err := api.ProbeEchoWithBodyWithResponse(ctx, "application/json", strings.NewReader(body))
	if err != nil {
		fail("Probe.echo (invalid): %v", err)
	}
	e := res.JSON400
	if e == nil {
		fail("Probe.echo (invalid): expected 400 with an Error, got %s", describe(res.HTTPResponse, res.Body))
	}
	if e.Error != "Validation failed" {
		fail("Probe.echo (invalid): error is %q", e.Error)
	}
	if e.Details == nil || len(*e.Details) == 0 {
		fail("Probe.echo (invalid): no details: %s", res.Body)
	}
	found := false
	for _, d := range *e.Details {
		if d.Message == "" {
			fail("Probe.echo (invalid): a detail without a message: %s", res.Body)
		}
		found = found || d.Path == "n"
	}
	if !found {
		fail("Probe.echo (invalid): no detail for path n: %s", res.Body)
	}
	ok("Probe.echo answers a string n with 400 Validation failed at n")
}

// guarded: the Auth scheme's API key, supplied through the generator's
// security provider, opens Guarded.both; without it the hook refuses.
func guarded(ctx context.Context, base string, httpClient *http.Client) {
	key, err := securityprovider.NewSecurityProviderApiKey("header", "X-Key", "letmein")
	if err != nil {
		fail("security provider: %v", err)
	}
	withKey, err := client.NewClientWithResponses(base, client.WithHTTPClient(httpClient),
		client.WithRequestEditorFn(key.Intercept))
	if err != nil {
		fail("client: %v", err)
	}
	res, err := withKey.GuardedBothWithResponse(ctx, client.Health{Ok: true})
	if err != nil {
		fail("Guarded.both: %v", err)
	}
	if res.JSON201 == nil || !res.JSON201.Ok {
		fail("Guarded.both with the key: expected 201 {ok: true}, got %s", describe(res.HTTPResponse, res.Body))
	}
	ok("Guarded.both with the API key answers 201")

	without, err := client.NewClientWithResponses(base, client.WithHTTPClient(httpClient))
	if err != nil {
		fail("client: %v", err)
	}
	res, err = without.GuardedBothWithResponse(ctx, client.Health{Ok: true})
	if err != nil {
		fail("Guarded.both: %v", err)
	}
	if res.JSON401 == nil || res.JSON401.Error != "unauthorized" {
		fail("Guarded.both without the key: expected 401 unauthorized, got %s", describe(res.HTTPResponse, res.Body))
	}
	ok("Guarded.both without the API key answers 401")
}

// document: the server answers its OpenAPI document as JSON, and it loads
// and validates as OpenAPI 3.0.3 with the Probe.echo path.
func document(ctx context.Context, base string, httpClient *http.Client) {
	req, err := http.NewRequestWithContext(ctx, http.MethodGet, base+"/openapi.json", nil)
	if err != nil {
		fail("GET /openapi.json: %v", err)
	}
	resp, err := httpClient.Do(req)
	if err != nil {
		fail("GET /openapi.json: %v", err)
	}
	defer resp.Body.Close()
	body, err := io.ReadAll(resp.Body)
	if err != nil {
		fail("GET /openapi.json: %v", err)
	}
	if resp.StatusCode != http.StatusOK {
		fail("GET /openapi.json: %s", describe(resp, body))
	}
	if mt, _, err := mime.ParseMediaType(resp.Header.Get("Content-Type")); err != nil || mt != "application/json" {
		fail("GET /openapi.json: content type %q", resp.Header.Get("Content-Type"))
	}
	doc, err := openapi3.NewLoader().LoadFromData(body)
	if err != nil {
		fail("GET /openapi.json: does not load as OpenAPI: %v", err)
	}
	if doc.OpenAPI != "3.0.3" {
		fail("GET /openapi.json: openapi is %q", doc.OpenAPI)
	}
	if err := doc.Validate(ctx); err != nil {
		fail("GET /openapi.json: not a valid OpenAPI document: %v", err)
	}
	if doc.Paths.Find("/probe/echo") == nil {
		fail("GET /openapi.json: no /probe/echo path")
	}
	ok("GET /openapi.json answers an OpenAPI 3.0.3 document with /probe/echo")
}
