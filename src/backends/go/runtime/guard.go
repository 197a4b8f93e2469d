// Runtime support of the generated Go tree, written verbatim below the
// file's banner, package clause and imports (what precedes the first line
// after the import block is not copied).
package routes

import (
	"fmt"
	"net/http"
)

// hook is one middleware an action names: its contract name and its handler.
type hook struct {
	name string
	wrap func(http.Handler) http.Handler
}

// guard wraps h in the hooks an action names, the first named outermost, so
// that they run in the contract's order and before the handler reads the
// request; each may answer the request itself instead of passing it on. A
// hook that gives no handler back fails, naming it.
func guard(h http.Handler, hooks ...hook) (http.Handler, error) {
	for i := len(hooks) - 1; i >= 0; i-- {
		if h = hooks[i].wrap(h); h == nil {
			return nil, fmt.Errorf("middleware %s gave no handler", hooks[i].name)
		}
	}
	return h, nil
}
