// Checks, in the rich tree, that the middleware its actions name cannot be
// left out: NewRouter without hooks fails naming every middleware, and a
// hook that gives no handler back fails naming it. It replaces the tree's
// main.go.
package main

import (
	"fmt"
	"net/http"
	"os"
	"strings"
)

type halfHooks struct{}

func (halfHooks) Auth(next http.Handler) http.Handler { return next }
func (halfHooks) AdminOnly(http.Handler) http.Handler { return nil }

func main() {
	failed := false
	expect := func(what string, err error, names ...string) {
		if err == nil {
			fmt.Printf("FAIL  %s: NewRouter built the routes\n", what)
			failed = true
			return
		}
		for _, name := range names {
			if !strings.Contains(err.Error(), name) {
				fmt.Printf("FAIL  %s: the error %q does not name %s\n", what, err, name)
				failed = true
			}
		}
	}
	router, err := NewRouter(&Services{}, nil)
	if router != nil {
		fmt.Println("FAIL  no hooks: a router came back")
		failed = true
	}
	expect("no hooks", err, "Auth", "AdminOnly")
	_, err = NewRouter(&Services{}, halfHooks{})
	expect("a hook without a handler", err, "AdminOnly")
	if failed {
		os.Exit(1)
	}
	fmt.Println("hook checks passed")
}
