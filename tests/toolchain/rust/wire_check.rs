// Drives the generated src/wire.rs of the rust-edge contract: decodes query
// strings the way the generated TypeScript client writes them (repeated keys
// for lists, text for numbers and booleans, JSON for nested values), checks
// that bad values answer 400 with every problem, by parameter name, without
// echoing them, and that a service's failures answer as the README says.
use std::collections::HashMap;

use serde::Deserialize;
use zarn_generated::models::{Apikey, Stage, Window};
use zarn_generated::services::ServiceError;
use zarn_generated::wire::{query, served, Field, Shape};

type BoxError = Box<dyn std::error::Error + Send + Sync>;
type Call = std::pin::Pin<Box<dyn std::future::Future<Output = Result<u8, BoxError>> + Send>>;

fn call(f: impl std::future::Future<Output = Result<u8, BoxError>> + Send + 'static) -> Call {
    Box::pin(f)
}

/// answer is the status and body a service call that fails is answered with.
async fn answer(call: Call) -> (u16, String) {
    match served(call).await {
        Ok(v) => panic!("the call succeeded with {v}"),
        Err((status, body)) => (status.as_u16(), body.0.to_string()),
    }
}

async fn failures() {
    let internal = r#"{"error":"internal server error"}"#.to_string();
    let cases: Vec<(Call, (u16, String))> = vec![
        (call(async { Err(ServiceError::new(404, "gone").into()) }), (404, r#"{"error":"gone"}"#.to_string())),
        // Only an error status is answered as such.
        (call(async { Err(ServiceError::new(200, "fine").into()) }), (500, internal.clone())),
        (call(async { Err("secret internal detail".into()) }), (500, internal.clone())),
        (call(async { Ok(Vec::<u8>::new()[0]) }), (500, internal.clone())),
    ];
    for (failing, want) in cases {
        assert_eq!(answer(failing).await, want);
    }
    assert_eq!(served(call(async { Ok(7) })).await.map_err(|e| e.0), Ok(7));
}

#[derive(Debug, Deserialize)]
struct Filter {
    tags: Option<Vec<String>>,
    n: Option<i64>,
    on: Option<bool>,
    counts: Option<HashMap<String, i64>>,
    stage: Option<Stage>,
    days: Option<Vec<String>>,
    key: Option<Apikey>,
}

const FILTER: &[Field] = &[
    Field { name: "tags", shape: Shape::List(&Shape::String), required: false },
    Field { name: "n", shape: Shape::Int, required: false },
    Field { name: "on", shape: Shape::Bool, required: false },
    Field { name: "counts", shape: Shape::Map(&Shape::Int), required: false },
    Field { name: "stage", shape: Shape::Enum("Stage", Stage::WIRE_VALUES), required: false },
    Field { name: "days", shape: Shape::List(&Shape::Date), required: false },
    Field { name: "key", shape: Shape::Model("APIKey", Apikey::wire_fields), required: false },
];

fn rejected(raw: &str, paths: &[&str]) {
    match query::<Filter>(Some(raw), FILTER) {
        Ok(f) => panic!("{raw:?} was accepted: {f:?}"),
        Err((status, body)) => {
            assert_eq!(status.as_u16(), 400, "{raw:?}");
            let text = body.0.to_string();
            assert_eq!(body.0["error"], "Validation failed", "{raw:?}: {text}");
            let got: Vec<&str> = body.0["details"]
                .as_array()
                .unwrap()
                .iter()
                .map(|d| d["path"].as_str().unwrap())
                .collect();
            assert_eq!(got, paths, "{raw:?}: {text}");
            assert!(!text.contains("secret"), "{raw:?} echoes the value: {text}");
        }
    }
}

#[tokio::main]
async fn main() {
    failures().await;

    let raw = "tags=a&tags=b%20c&n=-3&on=true&counts=%7B%22x%22%3A1%7D&stage=in_progress\
               &days=2024-02-29&days=2024-03-01\
               &key=%7B%22key%22%3A%22k%22%2C%22created_at%22%3A%222024-01-02T03%3A04%3A05Z%22%7D&unknown=1";
    let f = query::<Filter>(Some(raw), FILTER).map_err(|e| e.1 .0).unwrap();
    assert_eq!(f.tags, Some(vec!["a".to_string(), "b c".to_string()]));
    assert_eq!(f.n, Some(-3));
    assert_eq!(f.on, Some(true));
    assert_eq!(f.counts.unwrap()["x"], 1);
    assert_eq!(f.stage, Some(Stage::InProgress));
    assert_eq!(f.days.unwrap().len(), 2);
    assert_eq!(f.key.unwrap().key, "k");

    let empty = query::<Filter>(None, FILTER).map_err(|e| e.1 .0).unwrap();
    assert!(empty.tags.is_none() && empty.n.is_none() && empty.key.is_none());
    let one = query::<Filter>(Some("tags=solo"), FILTER).map_err(|e| e.1 .0).unwrap();
    assert_eq!(one.tags, Some(vec!["solo".to_string()]));

    rejected("n=secret", &["n"]);
    rejected("n=", &["n"]);
    rejected("n=1&n=2", &["n"]);
    rejected("on=secret&stage=secret", &["on", "stage"]);
    rejected("days=2024-02-29&days=2023-02-29", &["days"]);
    rejected("counts=secret", &["counts"]);
    rejected("counts=%7B%22x%22%3Anull%7D", &["counts.x"]);
    rejected("key=%7B%22key%22%3A%22k%22%2C%22created_at%22%3A%22secret%22%7D", &["key.created_at"]);

    let w: Window = query(Some("from=2024-01-01&limit=2"), Window::wire_fields()).map_err(|e| e.1 .0).unwrap();
    assert_eq!((w.from.as_deref(), w.limit), (Some("2024-01-01"), Some(2)));
    println!("wire checks: ok");
}
