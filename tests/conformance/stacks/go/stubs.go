// The conformance stub services: the generated server's main.go, the file
// its README leaves to the user (see prepare.sh).
package main

import (
	"context"
	"encoding/json"
	"errors"
	"flag"
	"fmt"
	"log"
	"net/http"
	"strings"
	"sync"
	"time"

	"example.com/zarn-generated/internal/models"
)

// statusError is how a service fails with an HTTP status: the generated
// handlers answer an error with a StatusCode() int method with that status.
type statusError struct {
	status  int
	message string
}

func (e *statusError) Error() string   { return e.message }
func (e *statusError) StatusCode() int { return e.status }

func notFound() error { return &statusError{status: 404, message: "task not found"} }

type tasks struct {
	mu      sync.Mutex
	created int
	items   []models.Task
}

func (s *tasks) find(id string) int {
	for i := range s.items {
		if s.items[i].Id == id {
			return i
		}
	}
	return -1
}

func (s *tasks) List(_ context.Context, q *models.TaskQuery) ([]models.Task, error) {
	s.mu.Lock()
	defer s.mu.Unlock()
	var out []models.Task
	for _, t := range s.items {
		if q.Status != nil && t.Status != *q.Status {
			continue
		}
		if q.Search != nil && !strings.Contains(t.Title, *q.Search) {
			continue
		}
		if q.Done != nil && (t.Status == models.TaskStatusDone) != *q.Done {
			continue
		}
		out = append(out, t)
	}
	if q.Limit != nil && int64(len(out)) > *q.Limit {
		if *q.Limit < 0 {
			out = out[:0]
		} else {
			out = out[:*q.Limit]
		}
	}
	return out, nil
}

func (s *tasks) Create(_ context.Context, in *models.NewTask) (*models.Task, error) {
	s.mu.Lock()
	defer s.mu.Unlock()
	s.created++
	t := models.Task{
		NewTask:   *in,
		Id:        fmt.Sprintf("00000000-0000-4000-8000-%012d", s.created),
		CreatedAt: time.Date(2024, 1, 2, 3, 4, 5, 0, time.UTC),
	}
	s.items = append(s.items, t)
	return &t, nil
}

func (s *tasks) Get(_ context.Context, id string) (*models.Task, error) {
	s.mu.Lock()
	defer s.mu.Unlock()
	i := s.find(id)
	if i < 0 {
		return nil, notFound()
	}
	t := s.items[i]
	return &t, nil
}

func (s *tasks) Update(_ context.Context, id string, in *models.NewTask) (*models.Task, error) {
	s.mu.Lock()
	defer s.mu.Unlock()
	i := s.find(id)
	if i < 0 {
		return nil, notFound()
	}
	s.items[i].NewTask = *in
	t := s.items[i]
	return &t, nil
}

func (s *tasks) Remove(_ context.Context, id string) error {
	s.mu.Lock()
	defer s.mu.Unlock()
	i := s.find(id)
	if i < 0 {
		return notFound()
	}
	s.items = append(s.items[:i], s.items[i+1:]...)
	return nil
}

func (s *tasks) Archive(_ context.Context, id string) (*models.Task, error) {
	s.mu.Lock()
	defer s.mu.Unlock()
	i := s.find(id)
	if i < 0 {
		return nil, notFound()
	}
	t := s.items[i]
	s.items = append(s.items[:i], s.items[i+1:]...)
	return &t, nil
}

func (s *tasks) Count(context.Context) (int64, error) {
	s.mu.Lock()
	defer s.mu.Unlock()
	return int64(len(s.items)), nil
}

func (s *tasks) Ping(context.Context) error  { return nil }
func (s *tasks) Touch(context.Context) error { return nil }

func (s *tasks) Echo(_ context.Context, typ string, class string) ([]string, error) {
	return []string{typ, class}, nil
}

type orgs struct{}

func (orgs) Members(_ context.Context, orgID string) ([]string, error) { return []string{orgID}, nil }

type monitor struct{}

func (monitor) Check(context.Context) (*models.Health, error) { return &models.Health{Ok: true}, nil }

type probe struct{}

func (probe) Echo(_ context.Context, in *models.Probe) (*models.Probe, error) { return in, nil }
func (probe) Inspect(_ context.Context, q *models.ProbeQuery) (*models.ProbeQuery, error) {
	return q, nil
}
func (probe) Keys(_ context.Context, in *models.Keys) (*models.Keys, error) { return in, nil }
func (probe) Crash(context.Context) error                                   { return errors.New("s3cr3t-internal") }

type guarded struct{}

func (guarded) Both(_ context.Context, in *models.Health) (*models.Health, error) { return in, nil }
func (guarded) Audited(context.Context) (*models.Health, error)                   { return &models.Health{Ok: true}, nil }
func (guarded) Open(context.Context) (*models.Health, error)                      { return &models.Health{Ok: true}, nil }

// refuse answers a request a hook turns away, in the error shape of every
// zarn server.
func refuse(w http.ResponseWriter, status int, message string) {
	w.Header().Set("Content-Type", "application/json")
	w.WriteHeader(status)
	json.NewEncoder(w).Encode(map[string]string{"error": message}) //nolint:errcheck
}

// hooks is the middleware.Hooks the Guarded actions name.
type hooks struct{}

func (hooks) Auth(next http.Handler) http.Handler {
	return http.HandlerFunc(func(w http.ResponseWriter, r *http.Request) {
		if r.Header.Get("X-Key") != "letmein" {
			refuse(w, http.StatusUnauthorized, "unauthorized")
			return
		}
		next.ServeHTTP(w, r)
	})
}

func (hooks) Audit(next http.Handler) http.Handler {
	return http.HandlerFunc(func(w http.ResponseWriter, r *http.Request) {
		if r.Header.Get("X-Audit") == "deny" {
			refuse(w, http.StatusForbidden, "audit refused")
			return
		}
		next.ServeHTTP(w, r)
	})
}

func main() {
	addr := flag.String("addr", "127.0.0.1:8080", "listen address")
	flag.Parse()
	svc := &Services{Tasks: &tasks{}, Orgs: orgs{}, Monitor: monitor{}, Probe: probe{}, Guarded: guarded{}}
	router, err := NewRouter(svc, hooks{})
	if err != nil {
		log.Fatal(err)
	}
	server := NewServer(*addr, router)
	log.Printf("listening on %s", server.Addr)
	log.Fatal(server.ListenAndServe())
}
