//! What every handler shares on the wire: request bodies and query strings
//! checked against the contract and decoded into its types, the checks
//! behind date, date-time and uuid texts, and the JSON error answers.
//!
//! A request that does not fit the contract answers 400 with
//! {"error": "Validation failed", "details": [{"path": ..., "message": ...}]},
//! one detail per problem, all of them at once. `path` is where the problem
//! is on the wire (`tags[0]`, `labels.a`, `kids[0].s`, a query parameter's
//! name, "" for the body as a whole); `message` names the contract's type
//! and never repeats the value that was sent. `null` is refused everywhere:
//! an optional field is left out, never sent as null, and a default is only
//! filled in for a field that is absent.
//!
//! A ServiceError answers its own status with {"error": message}; any other
//! error of a service, or a panic, answers 500
//! {"error": "internal server error"} and is written to the server's standard
//! error, never sent.

use std::collections::HashMap;
use std::future::Future;
use std::panic::AssertUnwindSafe;
use std::pin::Pin;
use std::task::{Context, Poll};

use axum::body::Body;
use axum::extract::rejection::{BytesRejection, PathRejection};
use axum::http::{header, HeaderMap, HeaderValue, StatusCode};
use axum::response::{IntoResponse, Response};
use axum::Json;
use serde::de::{DeserializeOwned, Error as _};
use serde::{Deserialize, Deserializer};
use serde_json::{json, Map, Value};

use crate::services::ServiceError;

/// The answer of a handler that fails.
pub type ErrorResponse = (StatusCode, Json<Value>);

/// The largest magnitude of a contract int, 2^53 - 1: the whole numbers
/// every JSON reader holds exactly.
pub const MAX_INT: i64 = 9_007_199_254_740_991;

/// The wire form of a value, as the contract declares it.
pub enum Shape {
    Int,
    Float,
    Bool,
    String,
    Date,
    DateTime,
    Uuid,
    /// An enum: its contract name and its values.
    Enum(&'static str, &'static [&'static str]),
    List(&'static Shape),
    /// A map from texts to values of the shape.
    Map(&'static Shape),
    /// A model: its contract name and its fields.
    Model(&'static str, fn() -> &'static [Field]),
}

/// One field of a model on the wire. A field that is neither optional nor
/// has a default is required.
pub struct Field {
    pub name: &'static str,
    pub shape: Shape,
    pub required: bool,
}

/// error answers status with {"error": message}.
pub fn error(status: StatusCode, message: &str) -> ErrorResponse {
    (status, Json(json!({ "error": message })))
}

fn internal() -> ErrorResponse {
    error(StatusCode::INTERNAL_SERVER_ERROR, "internal server error")
}

/// error_response answers a service's error: a ServiceError with its own
/// (4xx or 5xx) status and message, anything else with 500, logged here.
pub fn error_response(e: Box<dyn std::error::Error + Send + Sync>) -> ErrorResponse {
    if let Some(se) = e.downcast_ref::<ServiceError>() {
        if let Ok(status) = StatusCode::from_u16(se.status) {
            if status.is_client_error() || status.is_server_error() {
                return error(status, &se.message);
            }
        }
        eprintln!("service error with status {} (not an error status): {}", se.status, se.message);
        return internal();
    }
    eprintln!("service failed: {}", e);
    internal()
}

/// served awaits a service call and answers its failure: an error as
/// error_response does, a panic (which the panic hook writes to standard
/// error) with 500, so that the client gets an answer either way.
pub async fn served<T, F>(call: F) -> Result<T, ErrorResponse>
where
    F: Future<Output = Result<T, Box<dyn std::error::Error + Send + Sync>>> + Unpin,
{
    match CatchPanic(call).await {
        Ok(Ok(value)) => Ok(value),
        Ok(Err(e)) => Err(error_response(e)),
        Err(()) => Err(internal()),
    }
}

/// CatchPanic polls a future and turns a panic inside it into Err(()).
struct CatchPanic<F>(F);

impl<F: Future + Unpin> Future for CatchPanic<F> {
    type Output = Result<F::Output, ()>;

    fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Self::Output> {
        let inner = &mut self.0;
        match std::panic::catch_unwind(AssertUnwindSafe(|| Pin::new(inner).poll(cx))) {
            Ok(Poll::Ready(value)) => Poll::Ready(Ok(value)),
            Ok(Poll::Pending) => Poll::Pending,
            Err(_) => Poll::Ready(Err(())),
        }
    }
}

/// not_found answers a request for a path no action serves.
pub async fn not_found() -> ErrorResponse {
    error(StatusCode::NOT_FOUND, "not found")
}

/// json_errors gives the router's own answers the JSON error shape: a 405
/// without a body (a known path, another method) keeps its Allow header.
pub async fn json_errors(response: Response) -> Response {
    if response.status() != StatusCode::METHOD_NOT_ALLOWED || response.headers().contains_key(header::CONTENT_TYPE) {
        return response;
    }
    let (mut parts, _) = response.into_parts();
    parts.headers.remove(header::CONTENT_LENGTH);
    parts.headers.insert(header::CONTENT_TYPE, HeaderValue::from_static("application/json"));
    Response::from_parts(parts, Body::from(r#"{"error":"method not allowed"}"#))
}

/// bad_path answers path parameters that are not UTF-8 once percent-decoded.
pub fn bad_path(_: PathRejection) -> ErrorResponse {
    failed(vec![detail("", "path parameters must be UTF-8 text once percent-decoded".to_string())])
}

/// The problems found in one request.
struct Problems(Vec<Value>);

fn detail(path: &str, message: String) -> Value {
    json!({ "path": path, "message": message })
}

impl Problems {
    fn add(&mut self, path: &str, message: String) {
        self.0.push(detail(path, message));
    }
}

fn failed(details: Vec<Value>) -> ErrorResponse {
    (StatusCode::BAD_REQUEST, Json(json!({ "error": "Validation failed", "details": details })))
}

/// describe names what a shape expects, in the contract's terms.
fn describe(shape: &Shape) -> String {
    match shape {
        Shape::Int => "int (a whole number within ±9007199254740991)".to_string(),
        Shape::Float => "float".to_string(),
        Shape::Bool => "bool".to_string(),
        Shape::String => "string".to_string(),
        Shape::Date => "date (YYYY-MM-DD)".to_string(),
        Shape::DateTime => "datetime (RFC 3339, e.g. 2024-05-06T07:08:09Z)".to_string(),
        Shape::Uuid => "uuid".to_string(),
        Shape::Enum(name, values) => format!("{} (one of {})", name, values.join(", ")),
        Shape::List(item) => format!("a list of {}", describe(item)),
        Shape::Map(item) => format!("a map of {}", describe(item)),
        Shape::Model(name, _) => format!("{} (an object)", name),
    }
}

fn join(at: &str, name: &str) -> String {
    if at.is_empty() {
        name.to_string()
    } else {
        format!("{}.{}", at, name)
    }
}

fn is_int(value: &Value) -> bool {
    match (value.as_i64(), value.as_u64()) {
        (Some(n), _) => (-MAX_INT..=MAX_INT).contains(&n),
        (None, Some(n)) => n <= MAX_INT as u64,
        _ => false,
    }
}

/// check adds every way value does not fit shape.
fn check(value: &Value, at: &str, shape: &Shape, out: &mut Problems) {
    let fits = match shape {
        Shape::Int => is_int(value),
        Shape::Float => value.is_number(),
        Shape::Bool => value.is_boolean(),
        Shape::String => value.is_string(),
        Shape::Date => value.as_str().map_or(false, is_date),
        Shape::DateTime => value.as_str().map_or(false, is_datetime),
        Shape::Uuid => value.as_str().map_or(false, is_uuid),
        Shape::Enum(_, values) => value.as_str().map_or(false, |s| values.contains(&s)),
        Shape::List(item) => match value.as_array() {
            Some(items) => {
                for (i, v) in items.iter().enumerate() {
                    check_present(v, &format!("{}[{}]", at, i), item, out);
                }
                true
            }
            None => false,
        },
        Shape::Map(item) => match value.as_object() {
            Some(entries) => {
                for (k, v) in entries {
                    check_present(v, &join(at, k), item, out);
                }
                true
            }
            None => false,
        },
        Shape::Model(_, fields) => match value.as_object() {
            Some(object) => {
                check_fields(object, at, fields(), out);
                true
            }
            None => false,
        },
    };
    if !fits {
        out.add(at, format!("expected {}", describe(shape)));
    }
}

/// check_present checks a value that is there: null is never one.
fn check_present(value: &Value, at: &str, shape: &Shape, out: &mut Problems) {
    if value.is_null() {
        out.add(at, format!("must not be null (expected {})", describe(shape)));
    } else {
        check(value, at, shape, out);
    }
}

fn check_fields(object: &Map<String, Value>, at: &str, fields: &[Field], out: &mut Problems) {
    for f in fields {
        let path = join(at, f.name);
        match object.get(f.name) {
            Some(v) => check_present(v, &path, &f.shape, out),
            None if f.required => out.add(&path, format!("required (expected {})", describe(&f.shape))),
            None => {}
        }
    }
}

/// decode turns a checked value into the contract's type.
fn decode<T: DeserializeOwned>(value: Value, shape: &Shape) -> Result<T, ErrorResponse> {
    let mut problems = Problems(Vec::new());
    check(&value, "", shape, &mut problems);
    if !problems.0.is_empty() {
        return Err(failed(problems.0));
    }
    serde_json::from_value(value).map_err(|e| {
        // The checks above and the serde types disagree: a fault of the
        // generated code, not of the request.
        eprintln!("decoding a checked request failed: {}", e);
        failed(vec![detail("", format!("expected {}", describe(shape)))])
    })
}

/// is_json: the request says its body is JSON (`application/json`, any
/// parameters).
fn is_json(headers: &HeaderMap) -> bool {
    headers
        .get(header::CONTENT_TYPE)
        .and_then(|v| v.to_str().ok())
        .map_or(false, |v| v.split(';').next().unwrap_or("").trim().eq_ignore_ascii_case("application/json"))
}

/// json_body checks and decodes a request body: 415 when it is not JSON,
/// 400 with every problem when it does not fit shape.
pub fn json_body<T: DeserializeOwned>(
    headers: &HeaderMap,
    body: Result<axum::body::Bytes, BytesRejection>,
    shape: &Shape,
) -> Result<T, ErrorResponse> {
    if !is_json(headers) {
        return Err(error(StatusCode::UNSUPPORTED_MEDIA_TYPE, "unsupported media type"));
    }
    let body = body.map_err(|e| {
        let status = e.status();
        let message = if status == StatusCode::PAYLOAD_TOO_LARGE {
            "payload too large"
        } else {
            "the request body could not be read"
        };
        error(status, message)
    })?;
    let value: Value = serde_json::from_slice(&body)
        .map_err(|_| failed(vec![detail("", "malformed JSON".to_string())]))?;
    decode(value, shape)
}

/// query checks and decodes a request's query string the way the client
/// writes it: one value per key for a scalar (a repeated key is refused),
/// repeated keys for a list, JSON text for a map or a model. Keys the
/// contract does not name are ignored; an empty value is only a string.
pub fn query<T: DeserializeOwned>(raw: Option<&str>, fields: &[Field]) -> Result<T, ErrorResponse> {
    let mut given: HashMap<String, Vec<String>> = HashMap::new();
    for (key, value) in form_urlencoded::parse(raw.unwrap_or("").as_bytes()) {
        given.entry(key.into_owned()).or_default().push(value.into_owned());
    }
    let mut problems = Problems(Vec::new());
    let mut object = Map::new();
    for f in fields {
        let values = given.remove(f.name).unwrap_or_default();
        if let Shape::List(item) = &f.shape {
            let mut items = Vec::with_capacity(values.len());
            for text in &values {
                match query_value(text, item, f.name, &mut problems) {
                    Some(v) => items.push(v),
                    None => problems.add(f.name, format!("expected {}", describe(&f.shape))),
                }
            }
            // The client leaves out an empty list: a required one is empty.
            if !values.is_empty() || f.required {
                object.insert(f.name.to_string(), Value::Array(items));
            }
            continue;
        }
        match values.as_slice() {
            [] if f.required => problems.add(f.name, format!("required (expected {})", describe(&f.shape))),
            [] => {}
            [text] => match query_value(text, &f.shape, f.name, &mut problems) {
                Some(v) => {
                    object.insert(f.name.to_string(), v);
                }
                None => problems.add(f.name, format!("expected {}", describe(&f.shape))),
            },
            _ => problems.add(f.name, format!("given more than once (expected one {})", describe(&f.shape))),
        }
    }
    if !problems.0.is_empty() {
        return Err(failed(problems.0));
    }
    serde_json::from_value(Value::Object(object)).map_err(|e| {
        eprintln!("decoding a checked query failed: {}", e);
        failed(vec![detail("", "the query does not fit the contract".to_string())])
    })
}

/// query_value reads one query value as shape; None when it does not read
/// as one. A map or a model is JSON text, checked like a body (its
/// problems are added under the parameter's name).
fn query_value(text: &str, shape: &Shape, at: &str, out: &mut Problems) -> Option<Value> {
    match shape {
        Shape::Int => {
            let digits = text.strip_prefix('-').unwrap_or(text);
            if digits.is_empty() || !digits.bytes().all(|c| c.is_ascii_digit()) {
                return None;
            }
            text.parse::<i64>().ok().filter(|n| (-MAX_INT..=MAX_INT).contains(n)).map(Value::from)
        }
        Shape::Float => {
            // Rust also reads "inf" and "NaN", which no JSON number is.
            let n = text.parse::<f64>().ok().filter(|n| n.is_finite())?;
            serde_json::Number::from_f64(n).map(Value::Number)
        }
        Shape::Bool => match text {
            "true" => Some(Value::Bool(true)),
            "false" => Some(Value::Bool(false)),
            _ => None,
        },
        Shape::String => Some(Value::String(text.to_string())),
        Shape::Date if is_date(text) => Some(Value::String(text.to_string())),
        Shape::DateTime if is_datetime(text) => Some(Value::String(text.to_string())),
        Shape::Uuid if is_uuid(text) => Some(Value::String(text.to_string())),
        Shape::Enum(_, values) if values.contains(&text) => Some(Value::String(text.to_string())),
        Shape::Date | Shape::DateTime | Shape::Uuid | Shape::Enum(..) => None,
        Shape::List(_) | Shape::Map(_) | Shape::Model(..) => {
            let value: Value = serde_json::from_str(text).ok()?;
            let before = out.0.len();
            check(&value, at, shape, out);
            // Its problems are reported already: give back something so
            // that the caller adds none of its own.
            Some(if out.0.len() == before { value } else { Value::Null })
        }
    }
}

/// Texts reaches every text of a field's value, however it is wrapped.
pub trait Texts {
    fn all_texts(&self, ok: fn(&str) -> bool) -> bool;
}

impl Texts for String {
    fn all_texts(&self, ok: fn(&str) -> bool) -> bool {
        ok(self)
    }
}

impl<T: Texts> Texts for Option<T> {
    fn all_texts(&self, ok: fn(&str) -> bool) -> bool {
        self.as_ref().map_or(true, |v| v.all_texts(ok))
    }
}

impl<T: Texts> Texts for Vec<T> {
    fn all_texts(&self, ok: fn(&str) -> bool) -> bool {
        self.iter().all(|v| v.all_texts(ok))
    }
}

impl<T: Texts> Texts for HashMap<String, T> {
    fn all_texts(&self, ok: fn(&str) -> bool) -> bool {
        self.values().all(|v| v.all_texts(ok))
    }
}

fn checked<'de, D, T>(d: D, ok: fn(&str) -> bool, expected: &str) -> Result<T, D::Error>
where
    D: Deserializer<'de>,
    T: Deserialize<'de> + Texts,
{
    let value = T::deserialize(d)?;
    if value.all_texts(ok) {
        Ok(value)
    } else {
        Err(D::Error::custom(format!("invalid value, expected {}", expected)))
    }
}

/// date accepts texts of the form YYYY-MM-DD naming a real day.
pub fn date<'de, D, T>(d: D) -> Result<T, D::Error>
where
    D: Deserializer<'de>,
    T: Deserialize<'de> + Texts,
{
    checked(d, is_date, "a date (YYYY-MM-DD)")
}

/// datetime accepts RFC 3339 date-times with "Z" or an offset.
pub fn datetime<'de, D, T>(d: D) -> Result<T, D::Error>
where
    D: Deserializer<'de>,
    T: Deserialize<'de> + Texts,
{
    checked(d, is_datetime, "a date-time (RFC 3339)")
}

/// uuid accepts the hyphenated hexadecimal form.
pub fn uuid<'de, D, T>(d: D) -> Result<T, D::Error>
where
    D: Deserializer<'de>,
    T: Deserialize<'de> + Texts,
{
    checked(d, is_uuid, "a uuid")
}

fn number(digits: &[u8]) -> Option<u32> {
    if digits.is_empty() || !digits.iter().all(u8::is_ascii_digit) {
        return None;
    }
    Some(digits.iter().fold(0, |n, d| n * 10 + u32::from(d - b'0')))
}

/// is_date: YYYY-MM-DD naming a day of the Gregorian calendar.
pub fn is_date(s: &str) -> bool {
    let b = s.as_bytes();
    if b.len() != 10 || b[4] != b'-' || b[7] != b'-' {
        return false;
    }
    let (Some(y), Some(m), Some(d)) = (number(&b[0..4]), number(&b[5..7]), number(&b[8..10])) else {
        return false;
    };
    let leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    let days = match m {
        1 | 3 | 5 | 7 | 8 | 10 | 12 => 31,
        4 | 6 | 9 | 11 => 30,
        2 if leap => 29,
        2 => 28,
        _ => return false,
    };
    (1..=days).contains(&d)
}

/// is_datetime: RFC 3339 with an upper-case T and Z: a date, T, hh:mm:ss,
/// an optional fraction, then Z or a ±hh:mm offset.
pub fn is_datetime(s: &str) -> bool {
    let b = s.as_bytes();
    if b.len() < 20 || !s.is_char_boundary(10) || !is_date(&s[..10]) || b[10] != b'T' {
        return false;
    }
    if b[13] != b':' || b[16] != b':' {
        return false;
    }
    let (Some(h), Some(m), Some(sec)) = (number(&b[11..13]), number(&b[14..16]), number(&b[17..19])) else {
        return false;
    };
    if h > 23 || m > 59 || sec > 60 {
        return false;
    }
    let mut rest = &b[19..];
    if rest.first() == Some(&b'.') {
        let fraction = rest[1..].iter().take_while(|c| c.is_ascii_digit()).count();
        if fraction == 0 {
            return false;
        }
        rest = &rest[1 + fraction..];
    }
    match rest {
        [b'Z'] => true,
        [b'+' | b'-', zone @ ..] if zone.len() == 5 && zone[2] == b':' => {
            matches!((number(&zone[0..2]), number(&zone[3..5])), (Some(zh), Some(zm)) if zh <= 23 && zm <= 59)
        }
        _ => false,
    }
}

/// is_uuid: the 8-4-4-4-12 hexadecimal form, any version, either case.
pub fn is_uuid(s: &str) -> bool {
    let b = s.as_bytes();
    b.len() == 36
        && b.iter().enumerate().all(|(i, c)| match i {
            8 | 13 | 18 | 23 => *c == b'-',
            _ => c.is_ascii_hexdigit(),
        })
}

/// A refusal a middleware hook answers with: any status and JSON body.
pub fn refuse(status: StatusCode, message: &str) -> Response {
    error(status, message).into_response()
}
