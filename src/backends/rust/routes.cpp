// src/<module>/mod.rs (a module's axum router and one handler per action)
// and src/router.rs (every module router merged behind one Services value).
#include <iterator>
#include <vector>

#include "backends/rust/backend.h"
#include "emitter/codegen/writer.h"
#include "emitter/text.h"

namespace zarn::rust {
namespace {

// axumMethod names the routing function of an HTTP method.
std::string axumMethod(std::string_view method) {
    // The method is upper-cased first, so "patch" and "PATCH" pick the same routing function.
    // Whatever is none of the four named here falls through to get, so an unlisted method is
    // routed as a GET rather than refused.
    const std::string m = emitter::AsciiUpper(method);
    if (m == "POST") return "post";
    if (m == "PUT") return "put";
    if (m == "PATCH") return "patch";
    if (m == "DELETE") return "delete";
    return "get";
}

// successStatus is the answer of an action that succeeded: POST creates,
// a DELETE without output has no content, everything else is OK.
std::string successStatus(const ast::Action& a) {
    // The order matters for DELETE: one that returns a model misses the second test and ends at
    // OK, because a 204 answer cannot carry the JSON body that writeHandler adds for an output.
    const std::string m = emitter::AsciiUpper(a.Method);
    if (m == "POST") return "StatusCode::CREATED";
    if (m == "DELETE" && a.Output.empty()) return "StatusCode::NO_CONTENT";
    return "StatusCode::OK";
}

// isModel: the contract declares a model of that name.
bool isModel(const ast::AST& contract, std::string_view type) {
    // The comparison is exact and looks at models alone, so an enum, a scalar or an undeclared
    // name gives false.
    for (const auto& m : contract.Models)
        if (m.Name == type) return true;
    return false;
}

// Emits one handler in three stages: the signature built from extractors, the decoding of path,
// payload and query in that order, and the call into the service trait. Each decoding line ends in
// `?`, so the first bad part answers and the service is not called. The imports these lines need
// are worked out separately in moduleFile, so a new extractor here needs a matching flag there.
void writeHandler(codegen::Writer& w, const ast::AST& contract, const ast::Module& m, const ast::Action& a,
                  const ActionNames& an, const std::string& trait, const RustNames& names) {
    const std::string full = m.Prefix + a.Path;
    if (!a.Description.empty())
        w.Writeln("/// " + rustDocText(a.Description));
    else
        w.Writeln("/// Handle " + emitter::AsciiUpper(a.Method) + " " + rustDocText(full) + ".");

    // The order of this list is the order of the handler's arguments. axum lets only the last
    // argument consume the request body, so State, the path and the query come first and `body` is
    // pushed last.
    std::vector<std::string> extractors = {"State(svc): State<Arc<dyn " + trait + ">>"};
    // Extractors that can fail are taken as results, so that every failure
    // answers in the JSON error shape.
    if (an.Params.size() == 1) {
        extractors.push_back("params: Result<Path<String>, PathRejection>");
    } else if (an.Params.size() > 1) {
        // axum fills a tuple by position, not by name, so an.Params must follow the order of the
        // placeholders in the path. Two parameters give `Path<(String, String)>`, while a single
        // one is taken as a plain `Path<String>` above.
        std::vector<std::string> strings(an.Params.size(), "String");
        extractors.push_back("params: Result<Path<(" + emitter::Join(strings, ", ") + ")>, PathRejection>");
    }
    // A GET carries no body: the client sends its input in the query string,
    // beside the query if there is one.
    const bool inputInQuery = !a.Input.empty() && emitter::AsciiUpper(a.Method) == "GET";
    // Any method other than GET reads its input from the body, DELETE included.
    const bool inputInBody = !a.Input.empty() && !inputInQuery;
    // RawQuery cannot fail, which is why it is not wrapped in a Result like its neighbours. A GET
    // with both an input and a query still gets one extractor, and both values are decoded from
    // the same string.
    if (!a.Query.empty() || inputInQuery) extractors.push_back("RawQuery(query): RawQuery");
    if (inputInBody) {
        extractors.push_back("headers: HeaderMap");
        extractors.push_back("body: Result<Bytes, BytesRejection>");
    }

    // `ok` is the success half of the handler's Result and must agree with the `Ok(...)` written
    // at the end: a bare status without output, otherwise a pair of status and Json.
    std::string ok;
    if (a.Output.empty())
        ok = "StatusCode";
    else if (a.OutputArray)
        ok = "(StatusCode, Json<Vec<" + names.Type(a.Output) + ">>)";
    else
        ok = "(StatusCode, Json<" + names.Type(a.Output) + ">)";
    w.Writeln("pub async fn " + an.Handler + "(" + emitter::Join(extractors, ", ") + ") -> Result<" + ok +
              ", crate::wire::ErrorResponse> {");
    w.Indent();
    // The pattern unwraps the extractor and binds the contract's names in one step. For a single
    // parameter `id` it writes `let Path(id) = params.map_err(crate::wire::bad_path)?;`, and
    // several parameters need the extra parentheses of a tuple pattern.
    if (an.Params.size() == 1)
        w.Writeln("let Path(" + an.Params[0] + ") = params.map_err(crate::wire::bad_path)?;");
    else if (an.Params.size() > 1)
        w.Writeln("let Path((" + emitter::Join(an.Params, ", ") + ")) = params.map_err(crate::wire::bad_path)?;");
    // A query's fields are looked up by name: only a model has them.
    auto queryFields = [&](const std::string& type) {
        // `wire_fields()` is written by ModelsWriter for models and for nothing else, so calling
        // it on an enum or scalar would not compile. Such types pass an empty field list instead.
        return isModel(contract, type) ? names.Type(type) + "::wire_fields()" : std::string("&[]");
    };
    // The payload has to be decoded before the query. In a GET with both, the line for the query
    // rebinds the name `query` from the raw string to the typed value, after which
    // `query.as_deref()` would no longer mean the query string.
    if (inputInQuery)
        w.Writeln("let payload: " + names.Type(a.Input) + " = crate::wire::query(query.as_deref(), " +
                  queryFields(a.Input) + ")?;");
    else if (inputInBody)
        w.Writeln("let payload: " + names.Type(a.Input) + " = crate::wire::json_body(&headers, body, &" +
                  wireShape(contract, names, a.Input) + ")?;");
    if (!a.Query.empty())
        w.Writeln("let query: " + names.Type(a.Query) + " = crate::wire::query(query.as_deref(), " +
                  queryFields(a.Query) + ")?;");
    // The blank line separates decoding from the call, so it is left out when nothing was decoded.
    if (!an.Params.empty() || !a.Input.empty() || !a.Query.empty()) w.BlankLine();

    // Arguments are passed by position in the order path parameters, payload, query.
    // traitSignature in services.cpp declares them in the same order, and the two have to change
    // together.
    std::vector<std::string> args = an.Params;
    if (!a.Input.empty()) args.push_back("payload");
    if (!a.Query.empty()) args.push_back("query");
    // The service's future is handed to `served` unawaited, and the await applies to what `served`
    // returns. The text already ends in a semicolon, so it works both as a statement and after
    // `let result = `.
    const std::string call = "crate::wire::served(svc." + an.Method + "(" + emitter::Join(args, ", ") + ")).await?;";
    if (!a.Output.empty()) {
        w.Writeln("let result = " + call);
        // A POST with an output ends in `Ok((StatusCode::CREATED, Json(result)))`, and a DELETE
        // without one in `Ok(StatusCode::NO_CONTENT)`.
        w.Writeln("Ok((" + successStatus(a) + ", Json(result)))");
    } else {
        w.Writeln(call);
        w.Writeln("Ok(" + successStatus(a) + ")");
    }
    w.Dedent();
    w.Writeln("}");
}

// usesHooks: some action of the module names a middleware.
bool usesHooks(const ast::Module& m) {
    // Both moduleFile and routerFile ask this: the first to declare the `hooks` parameter of a
    // module's router, the second to pass it. Using one test keeps the generated call and
    // signature in step.
    for (const auto& a : m.Actions)
        if (!a.Middleware.empty()) return true;
    return false;
}

}  // namespace

// Builds one mod.rs in two passes over the actions' needs: the first loop collects which imports
// the handlers will use, then the router and the handlers are written. `index` selects the module
// in the contract and its names in RustNames, so both must list modules in the same order.
std::string moduleFile(const ast::AST& contract, const RustNames& names, std::size_t index) {
    const ast::Module& m = contract.Modules[index];
    const std::string& trait = names.Trait(index);
    const auto& actionNames = names.Actions(index);
    bool anyParams = false, anyQuery = false, anyInput = false, anyTypes = false, anyOutput = false;
    // These flags repeat the conditions writeHandler uses to choose its extractors. If they drift
    // apart, the crate gets an unused import or a missing one. A GET with an input counts as a
    // query and not as an input, because it has no body.
    for (std::size_t i = 0; i < m.Actions.size(); ++i) {
        const ast::Action& a = m.Actions[i];
        const bool get = emitter::AsciiUpper(a.Method) == "GET";
        anyParams |= !actionNames[i].Params.empty();
        anyQuery |= !a.Query.empty() || (!a.Input.empty() && get);
        anyInput |= !a.Input.empty() && !get;
        anyOutput |= !a.Output.empty();
        // rustScalar returns an empty text for a name that is not a scalar, so a module that deals
        // in strings and numbers alone does not import the models.
        for (const std::string* t : {&a.Input, &a.Output, &a.Query})
            anyTypes |= !t->empty() && rustScalar(*t).empty();
    }
    const bool anyAction = !m.Actions.empty();
    const bool hooked = usesHooks(m);

    codegen::Writer w(kIndent);
    w.Write(kBanner);
    w.BlankLine();
    // Only what the handlers use, so the crate builds without warnings.
    w.Writeln("use axum::{");
    w.Indent();
    if (anyInput) w.Writeln("body::Bytes,");
    // A module without actions has no handlers, so its router file imports just Router from axum.
    if (anyAction) {
        std::vector<std::string> extract;
        if (anyOutput) extract.push_back("Json");
        if (anyParams) extract.push_back("Path");
        if (anyQuery) extract.push_back("RawQuery");
        extract.push_back("State");
        std::vector<std::string> rejections;
        if (anyInput) rejections.push_back("BytesRejection");
        if (anyParams) rejections.push_back("PathRejection");
        // A single rejection is written without braces and two are grouped. With path parameters
        // and a body but no query or output, the line becomes `extract::{Path, State,
        // rejection::{BytesRejection, PathRejection}},`.
        if (rejections.size() == 1) extract.push_back("rejection::" + rejections[0]);
        if (rejections.size() > 1) extract.push_back("rejection::{" + emitter::Join(rejections, ", ") + "}");
        w.Writeln("extract::{" + emitter::Join(extract, ", ") + "},");
        w.Writeln(anyInput ? "http::{HeaderMap, StatusCode}," : "http::StatusCode,");
    }
    w.Writeln("Router,");
    w.Dedent();
    w.Writeln("};");
    w.Writeln("use std::sync::Arc;");
    w.BlankLine();
    if (anyTypes) w.Writeln("use crate::models::*;");
    w.Writeln("use crate::services::" + trait + ";");
    w.BlankLine();

    w.Writeln("/// Build the Axum sub-router for the " + rustDocText(m.Name) + " module.");
    if (hooked)
        w.Writeln("/// Each action runs the hooks it names, in the contract's order, before it reads its input.");
    // Hooks are borrowed because build_router lends the same value to each module that needs it.
    // The layers below clone the Arc they use, so nothing borrowed outlives this call.
    w.Writeln("pub fn router(svc: Arc<dyn " + trait + ">" + (hooked ? ", hooks: &crate::router::Hooks" : "") +
              ") -> Router {");
    w.Indent();
    w.Writeln("Router::new()");
    w.Indent();
    for (std::size_t i = 0; i < m.Actions.size(); ++i) {
        const ast::Action& a = m.Actions[i];
        // axum's own routing functions, by path: an action may be named get.
        const std::string route = ".route(" + rustStr(m.Prefix + a.Path) + ", axum::routing::" +
                                  axumMethod(a.Method) + "(" + actionNames[i].Handler + ")";
        // `route` is one closing parenthesis short on purpose: hook layers must chain onto the
        // method router inside `.route(...)`. Without hooks the parenthesis is added at once,
        // otherwise the last layer carries it.
        if (a.Middleware.empty()) {
            w.Writeln(route + ")");
            continue;
        }
        // The layer added last runs first: the contract's first hook goes on
        // last. route_layer leaves the 405 of another method unhooked.
        w.Writeln(route);
        w.Indent();
        // For the contract order A, B this writes the layer of B, then the layer of A followed by
        // the closing parenthesis, so a request meets A before B.
        for (auto it = a.Middleware.rbegin(); it != a.Middleware.rend(); ++it)
            w.Writeln(".route_layer(axum::middleware::from_fn_with_state(hooks." + names.HookIdent(*it) +
                      ".clone(), crate::router::run_hook))" + (std::next(it) == a.Middleware.rend() ? ")" : ""));
        w.Dedent();
    }
    // Supplying the state here turns a router that still expects this module's service into a
    // plain Router. Each module has a different trait, so routerFile could not merge them before
    // this step.
    w.Writeln(".with_state(svc)");
    w.Dedent();
    w.Dedent();
    w.Writeln("}");
    w.BlankLine();

    // Handlers are public functions in the same file, written in contract order. The index pairs
    // each action with the names already used in its route above.
    for (std::size_t i = 0; i < m.Actions.size(); ++i) {
        writeHandler(w, contract, m, m.Actions[i], actionNames[i], trait, names);
        w.BlankLine();
    }
    return w.Take();
}

// Writes the one router.rs of the crate. Two switches shape it: whether the contract names hooks,
// and whether a document is served, which an empty `openapiPath` turns off. Imports, parameters
// and routes must follow the same switches.
std::string routerFile(const ast::AST& contract, const RustNames& names, const std::string& openapiPath) {
    const std::size_t n = contract.Modules.size();
    const auto& hooks = names.Hooks();
    const bool anyHooks = !hooks.empty();
    codegen::Writer w(kIndent);
    w.Write(kBanner);
    w.BlankLine();
    const bool serveDocument = !openapiPath.empty();
    // `header` and `IntoResponse` are used by the document handler alone, the other names by the
    // hook code. The branches cover each combination so that no import is left unused.
    if (anyHooks) {
        w.Writeln("use async_trait::async_trait;");
        w.Writeln("use axum::extract::{Request, State};");
        w.Writeln(serveDocument ? "use axum::http::{header, StatusCode};" : "use axum::http::StatusCode;");
        w.Writeln("use axum::middleware::Next;");
        w.Writeln(serveDocument ? "use axum::response::{IntoResponse, Response};" : "use axum::response::Response;");
    } else if (serveDocument) {
        w.Writeln("use axum::http::header;");
        w.Writeln("use axum::response::IntoResponse;");
    }
    w.Writeln("use axum::Router;");
    if (n > 0) w.Writeln("use std::sync::Arc;");
    w.BlankLine();
    // Every module exports a function called `router`, so each is imported under its own alias: a
    // module `users` becomes `users_router`, the name the calls in build_router use.
    for (std::size_t i = 0; i < n; ++i)
        w.Writeln("use crate::" + names.ModuleIdent(i) + "::router as " + names.ModuleIdent(i) + "_router;");
    if (n > 0) w.BlankLine();

    w.Writeln("/// The service implementations behind the routes, one per module.");
    // With no modules the struct stays but is empty, so build_router takes a Services argument in
    // either case.
    if (n == 0) {
        w.Writeln("pub struct Services {}");
    } else {
        w.Writeln("pub struct Services {");
        w.Indent();
        // The field name is the module's identifier, and build_router reads it back as
        // `services.<identifier>`.
        for (std::size_t i = 0; i < n; ++i)
            w.Writeln("pub " + names.ModuleIdent(i) + ": Arc<dyn crate::services::" + names.Trait(i) + ">,");
        w.Dedent();
        w.Writeln("}");
    }
    w.BlankLine();

    if (anyHooks) {
        w.Writeln("/// Middleware is one hook the contract names (`middleware: Auth`). It runs");
        w.Writeln("/// before each action that names it, in the contract's order, before the");
        w.Writeln("/// action reads its input: `next.run(request).await` lets the request go on,");
        w.Writeln("/// any other response refuses it (for example");
        w.Writeln("/// `crate::wire::refuse(StatusCode::UNAUTHORIZED, \"unauthorized\")`).");
        w.Writeln("#[async_trait]");
        w.Writeln("pub trait Middleware: Send + Sync {");
        w.Indent();
        w.Writeln("async fn handle(&self, request: Request, next: Next) -> Response;");
        w.Dedent();
        w.Writeln("}");
        w.BlankLine();
        w.Writeln("/// The middleware hooks, one per name the contract uses: every one must be");
        w.Writeln("/// supplied, and no action that names one is served without it.");
        w.Writeln("pub struct Hooks {");
        w.Indent();
        // moduleFile reaches these fields through names.HookIdent, which must give the same
        // identifier as `h.Ident` here.
        for (const auto& h : hooks) {
            w.Writeln("/// `middleware: " + rustDocText(h.Name) + "`");
            w.Writeln("pub " + h.Ident + ": Arc<dyn Middleware>,");
        }
        w.Dedent();
        w.Writeln("}");
        w.BlankLine();
        w.Writeln("/// run_hook runs one hook in front of an action (see the module routers).");
        // The argument order is fixed by axum's from_fn_with_state: state first, then the request,
        // and `Next` last. The state is the single hook cloned into that layer, so one function
        // serves all hooks.
        w.Writeln("pub async fn run_hook(State(hook): State<Arc<dyn Middleware>>, request: Request, next: Next) -> Response {");
        w.Indent();
        w.Writeln("hook.handle(request, next).await");
        w.Dedent();
        w.Writeln("}");
        w.BlankLine();
        w.Writeln("/// NotImplemented stands in for a hook too: it refuses every request with 500.");
        w.Writeln("#[async_trait]");
        // Implementing the hook trait on the same type as the services lets an unfinished
        // application fill both structs with NotImplemented. The log line goes to stderr with
        // method and path, while the client sees just the general message.
        w.Writeln("impl Middleware for crate::services::NotImplemented {");
        w.Indent();
        w.Writeln("async fn handle(&self, request: Request, _next: Next) -> Response {");
        w.Indent();
        w.Writeln("eprintln!(\"no middleware hook implemented for {} {}\", request.method(), request.uri().path());");
        w.Writeln("crate::wire::refuse(StatusCode::INTERNAL_SERVER_ERROR, \"internal server error\")");
        w.Dedent();
        w.Writeln("}");
        w.Dedent();
        w.Writeln("}");
        w.BlankLine();
    }

    if (serveDocument) {
        w.Writeln("/// The contract's OpenAPI document, as `zarn openapi` exports it.");
        // `include_str!` is resolved at compile time relative to router.rs, so the crate does not
        // build unless openapi.json lies beside it.
        w.Writeln("pub const OPENAPI_DOCUMENT: &str = include_str!(\"openapi.json\");");
        w.BlankLine();
        w.Writeln("/// openapi_document answers GET " + rustDocText(openapiPath) + " with OPENAPI_DOCUMENT.");
        w.Writeln("pub async fn openapi_document() -> impl IntoResponse {");
        w.Indent();
        // A bare string would be answered as plain text; the header in front of it sets the JSON
        // content type.
        w.Writeln("([(header::CONTENT_TYPE, \"application/json\")], OPENAPI_DOCUMENT)");
        w.Dedent();
        w.Writeln("}");
        w.BlankLine();
    }

    w.Writeln("/// Build the complete Axum router with all module routes. A path no action");
    w.Writeln("/// serves answers 404 and another method on a known path 405, both as JSON.");
    if (serveDocument)
        w.Writeln("/// GET " + rustDocText(openapiPath) + " answers the OpenAPI document, behind no middleware hook.");
    // The leading underscore keeps rustc from warning about an argument that is not used when
    // there are no modules.
    const std::string servicesParam = n == 0 ? "_services" : "services";
    w.Writeln("pub fn build_router(" + servicesParam + ": Services" + (anyHooks ? ", hooks: Hooks" : "") +
              ") -> Router {");
    w.Indent();
    std::vector<std::string> routers;
    // Each service is moved out of `services` into its router, while hooks are lent by reference
    // and stay available to the next module.
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& id = names.ModuleIdent(i);
        routers.push_back(id + "_router(services." + id + (usesHooks(contract.Modules[i]) ? ", &hooks" : "") + ")");
    }
    if (routers.empty()) {
        w.Writeln("Router::new()");
    } else {
        // The first router is the start of the expression and the rest are merged into it. Modules
        // `a` and `b` give `a_router(services.a)` followed by `.merge(b_router(services.b))`.
        w.Writeln(routers[0]);
    }
    w.Indent();
    for (std::size_t i = 1; i < routers.size(); ++i) w.Writeln(".merge(" + routers[i] + ")");
    // axum joins it to the methods of an action at the same path (the CLI
    // refuses a GET action there); the actions' hooks stay on their own.
    if (serveDocument) w.Writeln(".route(" + rustStr(openapiPath) + ", axum::routing::get(openapi_document))");
    w.Writeln(".fallback(crate::wire::not_found)");
    // An axum layer covers what was added before it, so this stays last: errors from routes, the
    // document and the fallback then all pass through json_errors.
    w.Writeln(".layer(axum::middleware::map_response(crate::wire::json_errors))");
    w.Dedent();
    w.Dedent();
    w.Writeln("}");
    return w.Take();
}

}  // namespace zarn::rust
