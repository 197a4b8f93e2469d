// The project files: the crate roots src/main.rs and src/lib.rs, the
// manifest Cargo.toml, and src/wire.rs, which decodes requests the way every
// zarn server does.
#include "backends/rust/backend.h"

namespace zarn::rust {
namespace {

// This text goes out as it stands, so nothing from the contract reaches the manifest. The package
// name gives the library the crate name zarn_generated, with the hyphen turned into an underscore,
// and the README's snippet imports by that name, so renaming one means renaming both. The bin
// entry names the binary server instead of after the package; src/lib.rs and files in src/bin are
// found by cargo without an entry. A crate that any emitted Rust text uses must be listed here:
// src/wire.rs alone needs axum, serde, serde_json, form_urlencoded and serde_path_to_error.
constexpr const char* kCargoToml = R"([package]
name = "zarn-generated"
version = "0.1.0"
edition = "2021"
rust-version = "1.85"

[[bin]]
name = "server"
path = "src/main.rs"

[dependencies]
axum = "0.7"
tokio = { version = "1", features = ["full"] }
serde = { version = "1", features = ["derive"] }
serde_json = "1"
async-trait = "0.1"
form_urlencoded = "1"
serde_path_to_error = "0.1"
)";

// The body of src/wire.rs, after the banner. It depends on nothing in the
// contract but ServiceError.
constexpr const char* kWire = R"rs(//! What every handler shares on the wire: request bodies and query strings
//! decoded into the contract's types, the checks behind date, date-time and
//! uuid fields, and the JSON error answers.
//!
//! A request that does not fit the contract answers 400 with
//! {"error": "Validation failed", "details": [...]}; each detail names where
//! the request went wrong, never the value that was sent. A ServiceError
//! answers its own status with {"error": message}, any other error 500.

use std::collections::HashMap;

use axum::http::StatusCode;
use axum::Json;
use serde::de::value::{MapDeserializer, SeqDeserializer};
use serde::de::{DeserializeOwned, Error as _, IntoDeserializer, Visitor};
use serde::{Deserialize, Deserializer};
use serde_json::{json, Value};

use crate::services::ServiceError;

/// The answer of a handler that fails.
pub type ErrorResponse = (StatusCode, Json<Value>);

/// error_response answers a service's error: a ServiceError with its own
/// status, anything else with 500.
pub fn error_response(e: Box<dyn std::error::Error + Send + Sync>) -> ErrorResponse {
    let status = e
        .downcast_ref::<ServiceError>()
        .and_then(|se| StatusCode::from_u16(se.status).ok())
        .unwrap_or(StatusCode::INTERNAL_SERVER_ERROR);
    (status, Json(json!({ "error": e.to_string() })))
}

fn validation_failed(field: String, message: String) -> ErrorResponse {
    let mut detail = serde_json::Map::new();
    if !field.is_empty() && field != "." {
        detail.insert("field".to_string(), Value::String(field));
    }
    detail.insert("message".to_string(), Value::String(message));
    let body = json!({ "error": "Validation failed", "details": [Value::Object(detail)] });
    (StatusCode::BAD_REQUEST, Json(body))
}

/// describe keeps what a decoding error says about the expected shape and
/// drops whatever it quotes from the request.
fn describe(message: &str) -> String {
    let message = match message.rfind(" at line ") {
        Some(i) => &message[..i],
        None => message,
    };
    if message.starts_with("missing field") {
        return message.to_string();
    }
    let what = if message.starts_with("unknown variant") {
        "unknown enum value"
    } else if message.starts_with("invalid type") {
        "wrong type"
    } else if message.starts_with("invalid length") {
        "wrong length"
    } else {
        "invalid value"
    };
    match message.find(", expected ") {
        Some(i) => format!("{}{}", what, &message[i..]),
        None => what.to_string(),
    }
}

/// json_body decodes a request body; anything that is not JSON of the
/// expected shape answers 400.
pub fn json_body<T: DeserializeOwned>(body: &[u8]) -> Result<T, ErrorResponse> {
    let malformed = || validation_failed(String::new(), "malformed JSON".to_string());
    let mut de = serde_json::Deserializer::from_slice(body);
    let value: T = serde_path_to_error::deserialize(&mut de).map_err(|e| {
        let field = e.path().to_string();
        let inner = e.into_inner();
        if inner.is_syntax() || inner.is_eof() {
            malformed()
        } else {
            validation_failed(field, describe(&inner.to_string()))
        }
    })?;
    de.end().map_err(|_| malformed())?;
    Ok(value)
}

/// query decodes a request's query string the way the client writes it:
/// repeated keys for lists, numbers and booleans as text, nested values as
/// JSON. Values that do not fit answer 400.
pub fn query<T: DeserializeOwned>(raw: Option<String>) -> Result<T, ErrorResponse> {
    let raw = raw.unwrap_or_default();
    let mut fields: Vec<(String, Vec<String>)> = Vec::new();
    let mut index: HashMap<String, usize> = HashMap::new();
    for (key, value) in form_urlencoded::parse(raw.as_bytes()) {
        match index.get(key.as_ref()) {
            Some(&at) => fields[at].1.push(value.into_owned()),
            None => {
                index.insert(key.to_string(), fields.len());
                fields.push((key.into_owned(), vec![value.into_owned()]));
            }
        }
    }
    serde_path_to_error::deserialize(QueryFields(fields)).map_err(|e| {
        let field = e.path().to_string();
        validation_failed(field, describe(&e.into_inner().to_string()))
    })
}

/// QueryError is what decoding a query string fails with.
#[derive(Debug)]
pub struct QueryError(String);

impl std::fmt::Display for QueryError {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        f.write_str(&self.0)
    }
}

impl std::error::Error for QueryError {}

impl serde::de::Error for QueryError {
    fn custom<M: std::fmt::Display>(message: M) -> Self {
        QueryError(message.to_string())
    }
}

/// The fields of a query string, each with every value given for it.
struct QueryFields(Vec<(String, Vec<String>)>);

impl<'de> Deserializer<'de> for QueryFields {
    type Error = QueryError;

    fn deserialize_any<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, QueryError> {
        let mut fields = MapDeserializer::new(self.0.into_iter().map(|(k, v)| (k, QueryValue(v))));
        let value = visitor.visit_map(&mut fields)?;
        fields.end()?;
        Ok(value)
    }

    serde::forward_to_deserialize_any! {
        bool i8 i16 i32 i64 i128 u8 u16 u32 u64 u128 f32 f64 char str string bytes byte_buf option unit
        unit_struct newtype_struct seq tuple tuple_struct map struct enum identifier ignored_any
    }
}

/// The values given for one key: one for a scalar, any number for a list.
struct QueryValue(Vec<String>);

impl QueryValue {
    /// one is the value of a key that holds a single value (the last given).
    fn one(self) -> String {
        self.0.into_iter().last().unwrap_or_default()
    }

    fn parse<T: std::str::FromStr>(self, expected: &str) -> Result<T, QueryError> {
        self.one()
            .parse()
            .map_err(|_| QueryError(format!("invalid value, expected {}", expected)))
    }

    fn json<'de, V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, QueryError> {
        // Read from an owned reader: the text does not outlive this call.
        let mut de = serde_json::Deserializer::from_reader(std::io::Cursor::new(self.one()));
        let value = de.deserialize_any(visitor).map_err(QueryError::custom)?;
        de.end().map_err(QueryError::custom)?;
        Ok(value)
    }
}

impl<'de> IntoDeserializer<'de, QueryError> for QueryValue {
    type Deserializer = Self;

    fn into_deserializer(self) -> Self {
        self
    }
}

macro_rules! parse_scalars {
    ($($method:ident => $visit:ident($ty:ty),)*) => {$(
        fn $method<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, QueryError> {
            visitor.$visit(self.parse::<$ty>(stringify!($ty))?)
        }
    )*};
}

impl<'de> Deserializer<'de> for QueryValue {
    type Error = QueryError;

    fn deserialize_any<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, QueryError> {
        visitor.visit_string(self.one())
    }

    parse_scalars! {
        deserialize_bool => visit_bool(bool),
        deserialize_i8 => visit_i8(i8),
        deserialize_i16 => visit_i16(i16),
        deserialize_i32 => visit_i32(i32),
        deserialize_i64 => visit_i64(i64),
        deserialize_i128 => visit_i128(i128),
        deserialize_u8 => visit_u8(u8),
        deserialize_u16 => visit_u16(u16),
        deserialize_u32 => visit_u32(u32),
        deserialize_u64 => visit_u64(u64),
        deserialize_u128 => visit_u128(u128),
        deserialize_f32 => visit_f32(f32),
        deserialize_f64 => visit_f64(f64),
    }

    fn deserialize_option<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, QueryError> {
        if self.0.is_empty() {
            visitor.visit_none()
        } else {
            visitor.visit_some(self)
        }
    }

    fn deserialize_newtype_struct<V: Visitor<'de>>(self, _: &'static str, visitor: V) -> Result<V::Value, QueryError> {
        visitor.visit_newtype_struct(self)
    }

    fn deserialize_seq<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, QueryError> {
        let mut items = SeqDeserializer::new(self.0.into_iter().map(|v| QueryValue(vec![v])));
        let value = visitor.visit_seq(&mut items)?;
        items.end()?;
        Ok(value)
    }

    fn deserialize_tuple<V: Visitor<'de>>(self, _: usize, visitor: V) -> Result<V::Value, QueryError> {
        self.deserialize_seq(visitor)
    }

    fn deserialize_tuple_struct<V: Visitor<'de>>(
        self,
        _: &'static str,
        _: usize,
        visitor: V,
    ) -> Result<V::Value, QueryError> {
        self.deserialize_seq(visitor)
    }

    fn deserialize_map<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, QueryError> {
        self.json(visitor)
    }

    fn deserialize_struct<V: Visitor<'de>>(
        self,
        _: &'static str,
        _: &'static [&'static str],
        visitor: V,
    ) -> Result<V::Value, QueryError> {
        self.json(visitor)
    }

    fn deserialize_enum<V: Visitor<'de>>(
        self,
        _: &'static str,
        _: &'static [&'static str],
        visitor: V,
    ) -> Result<V::Value, QueryError> {
        visitor.visit_enum(self.one().into_deserializer())
    }

    serde::forward_to_deserialize_any! {
        char str string bytes byte_buf unit unit_struct identifier ignored_any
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

fn is_date(s: &str) -> bool {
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

fn is_datetime(s: &str) -> bool {
    let b = s.as_bytes();
    if b.len() < 20 || !s.is_char_boundary(10) || !is_date(&s[..10]) || !matches!(b[10], b'T' | b't') {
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
        [b'Z' | b'z'] => true,
        [b'+' | b'-', zone @ ..] if zone.len() == 5 && zone[2] == b':' => {
            matches!((number(&zone[0..2]), number(&zone[3..5])), (Some(zh), Some(zm)) if zh <= 23 && zm <= 59)
        }
        _ => false,
    }
}

fn is_uuid(s: &str) -> bool {
    let b = s.as_bytes();
    b.len() == 36
        && b.iter().enumerate().all(|(i, c)| match i {
            8 | 13 | 18 | 23 => *c == b'-',
            _ => c.is_ascii_hexdigit(),
        })
}
)rs";

}  // namespace

// Builds the text in the order Rust needs it: banner, crate attribute, imports, module
// declarations, then a main that fills Services, builds the router and serves it. Because the
// binary compiles its own copy of the modules, a type under crate::services here is distinct from
// its twin under zarn_generated::services, and a value of one does not fit the other. The names
// must be built from this same contract: modules are matched by index alone, and ModuleIdent does
// not check its range.
std::string mainFile(const ast::AST& contract, const RustNames& names) {
    const std::size_t n = contract.Modules.size();
    // Rust accepts an inner attribute such as #![allow(dead_code)] only ahead of the first item,
    // so kBanner may hold nothing but comments or inner attributes, and the use and mod lines have
    // to stay below. The same limit binds wireFile, whose body opens with //! lines.
    std::string out = kBanner;
    // The binary declares the modules again rather than using the library,
    // so items only the library exposes would warn as unused.
    out += "\n#![allow(dead_code)]\n\n";
    out += "use std::net::SocketAddr;\n";
    // Arc appears only in the per-module lines of the Services literal. With no modules the import
    // would be unused, and rustc would warn about it, since allow(dead_code) does not cover unused
    // imports.
    if (n > 0) out += "use std::sync::Arc;\n";
    // These four are declared for every contract, even an empty one. Both crate roots need
    // services next to wire, because the wire text imports crate::services::ServiceError, and
    // crate means whichever root is being compiled. A fixed module added here belongs in libFile
    // and in the reserved names of rustModuleIdents too.
    out += "\nmod models;\nmod services;\nmod router;\nmod wire;\n";
    // Each line makes rustc look for the module's own folder, so a module whose identifier is user
    // is read from src/user/mod.rs. The identifiers cannot clash with the four fixed declarations
    // above: a contract module called Models arrives here as models_module, and two modules that
    // would share an identifier have already been told apart by a suffix.
    for (std::size_t i = 0; i < n; ++i) out += "mod " + names.ModuleIdent(i) + ";\n";
    out += "\n#[tokio::main]\nasync fn main() {\n";
    out += "    // TODO: initialise your service implementations and pass them to build_router().\n";
    // An empty contract gets its literal on one line. The loop in the other branch would yield an
    // equally valid empty literal, so the split only affects the layout.
    if (n == 0) {
        out += "    let services = router::Services {};\n";
    } else {
        out += "    let services = router::Services {\n";
        // The module identifier doubles as the field name in router::Services. A Rust struct
        // literal must name every field, so this loop has to cover the same modules, under the
        // same identifiers, as the generated struct; leaving one out stops the generated crate
        // from compiling. The single value services::NotImplemented is used for each field, which
        // requires it to implement the trait of every module.
        for (std::size_t i = 0; i < n; ++i)
            out += "        " + names.ModuleIdent(i) + ": Arc::new(services::NotImplemented),\n";
        out += "    };\n";
    }
    // The services move into the router here, so the generated main cannot touch them afterwards;
    // anything it should do with them has to be emitted before this line.
    out += "    let app = router::build_router(services);\n\n";
    // Four zero octets mean every IPv4 interface of the machine. The README's app binary binds the
    // same port, 8080, so it and this server cannot run side by side unless one of them is
    // changed.
    out += "    let addr = SocketAddr::from(([0, 0, 0, 0], 8080));\n";
    out += "    println!(\"Listening on {}\", addr);\n\n";
    // The full path keeps tokio out of the imports above. The unwrap makes a failed bind, for
    // example on a port already in use, end the process with a panic instead of going on without a
    // listener.
    out += "    let listener = tokio::net::TcpListener::bind(addr).await.unwrap();\n";
    out += "    axum::serve(listener, app).await.unwrap();\n";
    out += "}\n";
    return out;
}

// The library root declares the same modules as mainFile, but as pub, because a separate binary
// such as src/bin/app.rs is a crate of its own and reaches them only through zarn_generated.
// Public items of a library do not count as dead code, so the lint attribute of the binary is not
// repeated here.
std::string libFile(const ast::AST& contract, const RustNames& names) {
    std::string out = kBanner;
    out += "\npub mod models;\npub mod services;\npub mod router;\npub mod wire;\n";
    // This must list the same modules as the loop in mainFile. Generated code refers to its
    // siblings through crate paths, which have to resolve under both roots, so a module declared
    // in only one of them could break the other's build.
    for (std::size_t i = 0; i < contract.Modules.size(); ++i) out += "pub mod " + names.ModuleIdent(i) + ";\n";
    return out;
}

// The manifest starts directly at [package], without kBanner. Its version requirements are ranges:
// "0.7" accepts any 0.7 release but not 0.8, and "1" accepts any 1.x. That is why the README lists
// exact versions separately. The rust-version entry makes cargo refuse an older toolchain up
// front.
std::string cargoToml() { return kCargoToml; }

// The literal behind kWire needs its rs delimiter because the Rust text contains a closing
// parenthesis followed by a quote, in the date message, which would end a plain raw string. In
// that text, the query tags=a&tags=b&page=1&page=2 is grouped into tags [a, b] and page [1, 2]; a
// list field receives both tags, while a number field takes the last page, 2. The date 2023-02-29
// is refused: 2023 % 4 is 3, so February has 28 days.
std::string wireFile() { return kBanner + "\n" + kWire; }

}  // namespace zarn::rust
