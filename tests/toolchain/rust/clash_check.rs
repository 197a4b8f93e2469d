// Drives the generated package of tests/fixtures/clashes: names that Rust
// spells alike (StartTime, StartTime_, startTime, start_time; ASC and asc;
// in_progress, inProgress, InProgress) decode through the handlers' own
// checks and encode back exactly as the contract writes them.
use axum::body::Bytes;
use axum::http::{header, HeaderMap, HeaderValue};
use serde::de::DeserializeOwned;
use serde::Serialize;
use serde_json::Value;
use zarn_generated::models::*;
use zarn_generated::wire::{json_body, query, Shape};

fn headers() -> HeaderMap {
    let mut h = HeaderMap::new();
    h.insert(header::CONTENT_TYPE, HeaderValue::from_static("application/json"));
    h
}

/// decode runs a body through the check and decoding every handler uses.
fn decode<T: DeserializeOwned>(body: &str, shape: &Shape) -> Result<T, String> {
    json_body(&headers(), Ok(Bytes::from(body.to_string())), shape).map_err(|(status, e)| format!("{status} {}", e.0))
}

/// round_trip decodes a body and encodes it again: the same JSON comes back.
fn round_trip<T: DeserializeOwned + Serialize>(body: &str, shape: &Shape) {
    let decoded: T = decode(body, shape).unwrap_or_else(|e| panic!("{body}: {e}"));
    let again = serde_json::to_value(&decoded).unwrap();
    assert_eq!(again, serde_json::from_str::<Value>(body).unwrap(), "{body}");
}

fn main() {
    let window = Shape::Model("Window", Window::wire_fields);
    round_trip::<Window>(
        r#"{"StartTime":"a","StartTime_":"b","startTime":"c","start_time":4,"a_b":1,"aB":2,"AB":true,"_":"u"}"#,
        &window,
    );
    // Optional ones may be absent, and stay absent.
    round_trip::<Window>(r#"{"StartTime":"a","StartTime_":"b","a_b":1,"aB":2,"_":"u"}"#, &window);
    // Each wire name is its own field: one does not stand in for another.
    let missing = decode::<Window>(r#"{"StartTime":"a","start_time":4,"a_b":1,"AB":true,"_":"u"}"#, &window)
        .expect_err("StartTime_ and aB are missing");
    assert!(missing.contains("StartTime_") && missing.contains("aB"), "{missing}");

    // The same names as query parameters.
    let q: Window = query(Some("StartTime=a&StartTime_=b&startTime=c&start_time=4&a_b=1&aB=2&AB=true&_=u"),
                          Window::wire_fields())
        .unwrap_or_else(|e| panic!("query: {}", e.1 .0));
    assert_eq!((q.start_time.as_str(), q.start_time2.as_str(), q.start_time3.as_deref(), q.start_time4),
               ("a", "b", Some("c"), Some(4)));
    assert_eq!((q.a_b, q.a_b2, q.ab, q.value.as_str()), (1, 2, Some(true), "u"));

    for v in ["ASC", "asc", "desc", "DESC"] {
        round_trip::<Direction>(&format!("\"{v}\""), &Shape::Enum("Direction", Direction::WIRE_VALUES));
    }
    for v in ["_", "EnabledEvent", "enabled_event"] {
        round_trip::<EnabledEvent>(&format!("\"{v}\""), &Shape::Enum("EnabledEvent", EnabledEvent::WIRE_VALUES));
    }
    assert_eq!(serde_json::to_string(&[Direction::Asc, Direction::Asc2]).unwrap(), r#"["ASC","asc"]"#);

    // A child narrows type to Zone and tags to Color[], makes limit optional
    // and cursor required.
    let audit = Shape::Model("AuditEntry", AuditEntry::wire_fields);
    for zone in ["Etc_GMT_0", "Etc_GMT0", "in_progress", "inProgress", "InProgress"] {
        round_trip::<AuditEntry>(
            &format!(r#"{{"type":"{zone}","tags":["red","red_","Red","_"],"limit":3,"cursor":"c"}}"#),
            &audit,
        );
    }
    round_trip::<AuditEntry>(r#"{"type":"inProgress","tags":[],"cursor":"c"}"#, &audit);
    for bad in [
        r#"{"type":"in-progress","tags":[],"cursor":"c"}"#,
        r#"{"type":"Etc/GMT0","tags":[],"cursor":"c"}"#,
        r#"{"type":"inProgress","tags":["RED"],"cursor":"c"}"#,
        r#"{"type":"inProgress","tags":[]}"#,
    ] {
        let e = decode::<AuditEntry>(bad, &audit).expect_err(bad);
        assert!(e.starts_with("400"), "{bad}: {e}");
    }
    println!("clash names ok");
}
