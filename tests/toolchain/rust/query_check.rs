// Decodes query strings the way the generated TypeScript client writes them
// (repeated keys for lists, text for numbers and booleans, JSON for nested
// values) through the generated request decoding of the rust-edge contract,
// and checks that bad values answer 400 with every problem, by parameter
// name, without echoing them.
use std::collections::HashMap;

use serde::Deserialize;
use zarn_generated::models::{Apikey, Stage, Window};
use zarn_generated::wire::{query, Field, Shape};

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

fn main() {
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
    println!("query decoding: ok");
}
