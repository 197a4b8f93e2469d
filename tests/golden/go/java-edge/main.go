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

	router := NewRouter(svc)
	addr := os.Getenv("ADDR")
	if addr == "" {
		addr = ":8080"
	}
	server := NewServer(addr, router)
	log.Printf("listening on %s", server.Addr)
	log.Fatal(server.ListenAndServe())
}
