// The stub services and middleware hooks of the conformance scenario,
// served by the generated router on 127.0.0.1:<port>, wired the way the
// generated README shows. prepare.sh builds this file as the binary
// `conformance` of the generated package.
use std::sync::{Arc, Mutex};

use async_trait::async_trait;
use axum::extract::Request;
use axum::http::StatusCode;
use axum::middleware::Next;
use axum::response::Response;
use zarn_generated::models::*;
use zarn_generated::router::{build_router, Hooks, Middleware, Services};
use zarn_generated::services::{
    GuardedService, MonitorService, OrgsService, ProbeService, ServiceError, TasksService,
};
use zarn_generated::wire::refuse;

type BoxError = Box<dyn std::error::Error + Send + Sync>;

#[derive(Default)]
struct Store {
    tasks: Vec<Task>,
    created: u64,
}

#[derive(Default)]
struct Tasks {
    store: Mutex<Store>,
}

fn not_found() -> BoxError {
    Box::new(ServiceError::new(404, "task not found"))
}

fn task_from(input: NewTask, id: String, created_at: String) -> Task {
    Task {
        title: input.title,
        status: input.status,
        priority: input.priority,
        due_date: input.due_date,
        starts_at: input.starts_at,
        tags: input.tags,
        labels: input.labels,
        attrs: input.attrs,
        estimate: input.estimate,
        done_count: input.done_count,
        note: input.note,
        id,
        created_at,
    }
}

#[async_trait]
impl TasksService for Tasks {
    async fn list(&self, query: TaskQuery) -> Result<Vec<Task>, BoxError> {
        let store = self.store.lock().unwrap();
        let mut out: Vec<Task> = store
            .tasks
            .iter()
            .filter(|t| query.status.as_ref().map_or(true, |s| &t.status == s))
            .filter(|t| query.search.as_ref().map_or(true, |s| t.title.contains(s.as_str())))
            .filter(|t| query.done.map_or(true, |d| (t.status == TaskStatus::Done) == d))
            .cloned()
            .collect();
        if let Some(limit) = query.limit {
            out.truncate(usize::try_from(limit.max(0)).unwrap_or(0));
        }
        Ok(out)
    }

    async fn create(&self, input: NewTask) -> Result<Task, BoxError> {
        let mut store = self.store.lock().unwrap();
        store.created += 1;
        let id = format!("00000000-0000-4000-8000-{:012}", store.created);
        let task = task_from(input, id, "2024-01-02T03:04:05Z".to_string());
        store.tasks.push(task.clone());
        Ok(task)
    }

    async fn get(&self, id: String) -> Result<Task, BoxError> {
        let store = self.store.lock().unwrap();
        store.tasks.iter().find(|t| t.id == id).cloned().ok_or_else(not_found)
    }

    async fn update(&self, id: String, input: NewTask) -> Result<Task, BoxError> {
        let mut store = self.store.lock().unwrap();
        let slot = store.tasks.iter_mut().find(|t| t.id == id).ok_or_else(not_found)?;
        *slot = task_from(input, slot.id.clone(), slot.created_at.clone());
        Ok(slot.clone())
    }

    async fn remove(&self, id: String) -> Result<(), BoxError> {
        self.archive(id).await.map(|_| ())
    }

    async fn archive(&self, id: String) -> Result<Task, BoxError> {
        let mut store = self.store.lock().unwrap();
        let at = store.tasks.iter().position(|t| t.id == id).ok_or_else(not_found)?;
        Ok(store.tasks.remove(at))
    }

    async fn count(&self) -> Result<i64, BoxError> {
        Ok(self.store.lock().unwrap().tasks.len() as i64)
    }

    async fn ping(&self) -> Result<(), BoxError> {
        Ok(())
    }

    async fn touch(&self) -> Result<(), BoxError> {
        Ok(())
    }

    async fn echo(&self, r#type: String, class: String) -> Result<Vec<String>, BoxError> {
        Ok(vec![r#type, class])
    }
}

struct Orgs;

#[async_trait]
impl OrgsService for Orgs {
    async fn members(&self, org_id: String) -> Result<Vec<String>, BoxError> {
        Ok(vec![org_id])
    }
}

struct Monitor;

#[async_trait]
impl MonitorService for Monitor {
    async fn check(&self) -> Result<Health, BoxError> {
        Ok(Health { ok: true })
    }
}

struct Probes;

#[async_trait]
impl ProbeService for Probes {
    async fn echo(&self, input: Probe) -> Result<Probe, BoxError> {
        Ok(input)
    }

    async fn inspect(&self, query: ProbeQuery) -> Result<ProbeQuery, BoxError> {
        Ok(query)
    }

    async fn crash(&self) -> Result<(), BoxError> {
        Err("s3cr3t-internal".into())
    }

    async fn keys(&self, input: Keys) -> Result<Keys, BoxError> {
        Ok(input)
    }
}

struct Guarded;

#[async_trait]
impl GuardedService for Guarded {
    async fn both(&self, input: Health) -> Result<Health, BoxError> {
        Ok(input)
    }

    async fn audited(&self) -> Result<Health, BoxError> {
        Ok(Health { ok: true })
    }

    async fn open(&self) -> Result<Health, BoxError> {
        Ok(Health { ok: true })
    }
}

fn header_is(request: &Request, name: &str, value: &str) -> bool {
    request.headers().get(name).map_or(false, |v| v.as_bytes() == value.as_bytes())
}

/// Auth lets a request through only with X-Key: letmein.
struct Auth;

#[async_trait]
impl Middleware for Auth {
    async fn handle(&self, request: Request, next: Next) -> Response {
        if header_is(&request, "x-key", "letmein") {
            next.run(request).await
        } else {
            refuse(StatusCode::UNAUTHORIZED, "unauthorized")
        }
    }
}

/// Audit refuses a request that says X-Audit: deny.
struct Audit;

#[async_trait]
impl Middleware for Audit {
    async fn handle(&self, request: Request, next: Next) -> Response {
        if header_is(&request, "x-audit", "deny") {
            refuse(StatusCode::FORBIDDEN, "audit refused")
        } else {
            next.run(request).await
        }
    }
}

#[tokio::main]
async fn main() {
    let port: u16 = std::env::args()
        .nth(1)
        .and_then(|p| p.parse().ok())
        .expect("usage: conformance PORT");
    let services = Services {
        tasks: Arc::new(Tasks::default()),
        orgs: Arc::new(Orgs),
        monitor: Arc::new(Monitor),
        probe: Arc::new(Probes),
        guarded: Arc::new(Guarded),
    };
    let hooks = Hooks {
        auth: Arc::new(Auth),
        audit: Arc::new(Audit),
    };
    let app = build_router(services, hooks);
    let listener = tokio::net::TcpListener::bind(("127.0.0.1", port)).await.expect("bind");
    axum::serve(listener, app).await.expect("serve");
}
