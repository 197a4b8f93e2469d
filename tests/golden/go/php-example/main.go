// main.go is yours: zarn wrote it once, as a start, because it was absent,
// and `zarn generate` never rewrites it. Edit it in place (see the README).

package main

import (
	"log"
	"os"
)

func main() {
	svc := &Services{}
	// TODO: initialise your service implementations here
	// e.g. svc.Auth = &myapp.AuthServiceImpl{DB: db}

	// The contract's actions name middleware: NewRouter refuses to build the
	// routes until you pass your middleware.Hooks here (see the README).
	router, err := NewRouter(svc, nil)
	if err != nil {
		log.Fatal(err)
	}
	addr := os.Getenv("ADDR")
	if addr == "" {
		addr = ":8080"
	}
	server := NewServer(addr, router)
	log.Printf("listening on %s", server.Addr)
	log.Fatal(server.ListenAndServe())
}
