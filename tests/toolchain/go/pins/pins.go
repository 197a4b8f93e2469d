// Package pins names the Go modules the generated servers depend on, so that
// `go mod download` in this folder fills the module cache with exactly those.
package pins

import _ "github.com/go-chi/chi/v5"
