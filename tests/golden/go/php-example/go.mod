module example.com/zarn-generated

go 1.21

require (
	github.com/go-chi/chi/v5 v5.0.12
)
