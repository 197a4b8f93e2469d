// Controllers: controllers/<Cap>Controller.java, one Spring REST controller
// per module. Each handler reads its path parameters, body and query, calls
// the service and answers the contract's status codes:
//   POST 201, DELETE without output 204, anything else 200; an action without
//   output answers no body;
//   a body or query that does not fit the contract 400 with
//   {"error": "Validation failed", "details": [...]};
//   a ResponseStatusException from the service its status and
//   {"error": reason}; any other failure 500 with {"error": message}.
#include <cctype>
#include <string>
#include <vector>

#include "backends/java/java.h"
#include "emitter/path_template.h"

namespace zarn::java {
namespace {

// The helpers every controller with actions carries. Their names are kept
// free of service methods (javaMethodNames).
constexpr std::string_view kHelpers = R"(
    // A service fails with an HTTP status by throwing ResponseStatusException;
    // any other exception answers 500.
    private static HttpStatusCode zarnStatus(java.lang.Exception e) {
        return e instanceof ResponseStatusException s ? s.getStatusCode() : HttpStatus.INTERNAL_SERVER_ERROR;
    }

    // Never null: the error body cannot hold a null.
    private static String zarnMessage(java.lang.Exception e) {
        String message = e instanceof ResponseStatusException s ? s.getReason() : e.getMessage();
        if (message != null) return message;
        return e instanceof ResponseStatusException ? "request failed" : "internal error";
    }

    // Bodies are read strictly: a number is no text, a text no number.
    private static final ObjectMapper ZARN_BODY_MAPPER = JsonMapper.builder()
            .disable(MapperFeature.ALLOW_COERCION_OF_SCALARS)
            .disable(DeserializationFeature.ACCEPT_FLOAT_AS_INT)
            .disable(DeserializationFeature.FAIL_ON_UNKNOWN_PROPERTIES)
            .withCoercionConfig(LogicalType.Textual, c -> c
                    .setCoercion(CoercionInputShape.Integer, CoercionAction.Fail)
                    .setCoercion(CoercionInputShape.Float, CoercionAction.Fail)
                    .setCoercion(CoercionInputShape.Boolean, CoercionAction.Fail))
            .build();
    // Query values are all texts: they are converted to the model's types.
    private static final ObjectMapper ZARN_QUERY_MAPPER = JsonMapper.builder()
            .disable(DeserializationFeature.FAIL_ON_UNKNOWN_PROPERTIES)
            .enable(DeserializationFeature.ACCEPT_SINGLE_VALUE_AS_ARRAY)
            .build();
    private static final Validator ZARN_VALIDATOR = Validation.buildDefaultValidatorFactory().getValidator();

    private static <T> T zarnReadBody(JsonNode body, Class<T> type) {
        return zarnRead(ZARN_BODY_MAPPER, body, type);
    }

    private static <T> T zarnReadQuery(Map<String, String> query, Class<T> type) {
        return zarnRead(ZARN_QUERY_MAPPER, query, type);
    }

    // The contract's names, enum values as the contract spells them, unknown
    // keys ignored, then the model's own checks; a misfit answers 400.
    private static <T> T zarnRead(ObjectMapper mapper, Object source, Class<T> type) {
        T model;
        try {
            model = mapper.convertValue(source, type);
        } catch (IllegalArgumentException e) {
            throw new ZarnInvalidRequest(List.of(zarnProblem(e.getCause())));
        }
        if (model == null) throw new ZarnInvalidRequest(List.of("a value is required"));
        List<String> details = ZARN_VALIDATOR.validate(model).stream()
                .map(v -> v.getPropertyPath() + ": " + v.getMessage())
                .toList();
        if (!details.isEmpty()) throw new ZarnInvalidRequest(details);
        return model;
    }

    // Where a value could not be read, without repeating the value.
    private static String zarnProblem(Throwable cause) {
        if (cause instanceof JsonMappingException m && !m.getPath().isEmpty()) {
            StringBuilder where = new StringBuilder();
            for (JsonMappingException.Reference r : m.getPath()) {
                if (where.length() > 0) where.append('.');
                where.append(r.getFieldName() != null ? r.getFieldName() : String.valueOf(r.getIndex()));
            }
            return where + ": missing or invalid value";
        }
        return "malformed request";
    }

    @ExceptionHandler(HttpMessageNotReadableException.class)
    public ResponseEntity<?> zarnUnreadableBody(HttpMessageNotReadableException e) {
        return zarnValidationFailed(List.of(zarnProblem(e.getCause())));
    }

    @ExceptionHandler(ZarnInvalidRequest.class)
    public ResponseEntity<?> zarnInvalidRequest(ZarnInvalidRequest e) {
        return zarnValidationFailed(e.details);
    }

    private static ResponseEntity<?> zarnValidationFailed(List<String> details) {
        return ResponseEntity.status(HttpStatus.BAD_REQUEST)
                .body(Map.of("error", "Validation failed", "details", details));
    }

    static final class ZarnInvalidRequest extends RuntimeException {
        final List<String> details;

        ZarnInvalidRequest(List<String> details) {
            super("Validation failed");
            this.details = details;
        }
    }
)";

// Simple names a controller uses for itself; a model of the same name is
// written with its package.
NameSet controllerTaken(const std::string& cap) {
    // Has to list the simple class names that the handlers and kHelpers write without a package; a
    // new one used there belongs here too. `Exception` is absent because the templates write
    // java.lang.Exception in full. `T` is the type parameter of the read helpers, and the last two
    // names depend on the module.
    return {"String", "Long", "Double", "Boolean", "Object", "Class", "Throwable", "RuntimeException",
            "IllegalArgumentException", "StringBuilder", "HttpStatus", "HttpStatusCode",
            "ResponseEntity", "List", "Map", "RestController", "RequestMapping", "GetMapping", "PostMapping",
            "PutMapping", "PatchMapping", "DeleteMapping", "RequestMethod", "PathVariable", "RequestBody",
            "RequestParam", "ExceptionHandler", "ObjectMapper", "DeserializationFeature", "JsonMappingException",
            "JsonNode", "MapperFeature", "CoercionAction", "CoercionInputShape", "JsonMapper", "LogicalType", "TextNode", "Validation", "Validator", "HttpMessageNotReadableException", "ResponseStatusException", "ZarnInvalidRequest", "T",
            cap + "Controller", "I" + cap + "Service"};
}

// Appends one handler method to `s`. It collects the parameter declarations and the service
// arguments side by side, then writes the conversions, the service call and the answer. The method
// name is handed in, already made unique for the module, and is used for both the handler and the
// service method.
void writeJavaHandler(std::string& s, const ast::Module& module, const ast::Action& a, const std::string& method,
                      const TypeNames& names) {
    const std::string mapUtil = names.Util("Map");
    s += "\n";
    if (!a.Description.empty()) s += "    /** " + javaDoc(a.Description) + " */\n";
    // Takes the action's path alone, since the prefix already stands in the @RequestMapping on the
    // class. Adding it here would make Spring expect the prefix twice.
    s += "    " + springMappingAnnotation(a.Method, springPath(a.Path)) + "\n";

    std::vector<std::string> params, args;
    // Unlike the mapping above, this reads the joined path, because parameters in the prefix must
    // be bound and passed on as well.
    for (const auto& p : javaPathParams(module.Prefix + a.Path)) {
        // The annotation names the variable as the contract spells it, so the Java parameter can
        // have another name where the contract's is not a valid identifier.
        params.push_back("@PathVariable(" + javaString(p.Name) + ") String " + p.Java);
        args.push_back(p.Java);
    }
    // The body arrives as a JSON tree and is read strictly before the
    // service is called (zarnReadBody).
    if (!a.Input.empty()) {
        params.push_back("@RequestBody JsonNode json");
        // The declared parameter is `json`, but the service gets `body`, the local that the
        // conversion below declares. The query works alike with `query` and `queryModel`. With one
        // path parameter `id`, a body and a query, the call has the arguments `id, body,
        // queryModel`.
        args.push_back("body");
    }
    if (!a.Query.empty()) {
        // The map type is written in full, so this line holds even when a contract type is named
        // Map.
        params.push_back("@RequestParam java.util.Map<String, String> query");
        args.push_back("queryModel");
    }
    // The wildcard lets one method return the service's result, an empty answer or the error map.
    s += "    public ResponseEntity<?> " + method + "(" + emitter::Join(params, ", ") + ") {\n";
    // A body or query that does not fit answers 400 before the service is called.
    if (!a.Input.empty()) {
        const std::string in = names.Ref(a.Input);
        // The conversions stand before the generated try. A ZarnInvalidRequest thrown here leaves
        // the method and reaches its @ExceptionHandler, which answers 400; inside the try, the
        // catch below would take it and zarnStatus would turn it into a 500.
        s += "        " + in + " body = zarnReadBody(json, " + in + ".class);\n";
    }
    if (!a.Query.empty()) {
        const std::string q = names.Ref(a.Query);
        s += "        " + q + " queryModel = zarnReadQuery(query, " + q + ".class);\n";
    }
    s += "        try {\n";
    const std::string call = "service." + method + "(" + emitter::Join(args, ", ") + ")";
    const std::string verb = emitter::AsciiUpper(a.Method);
    const std::string result = names.Result(a);
    // A void service method gives nothing to store, so the call stands alone and the answer has a
    // status without a body: 204 for DELETE, 201 for POST, 200 for the others.
    if (result == "void") {
        s += "            " + call + ";\n";
        if (verb == "DELETE")
            s += "            return ResponseEntity.noContent().build();\n";
        else if (verb == "POST")
            s += "            return ResponseEntity.status(HttpStatus.CREATED).build();\n";
        else
            s += "            return ResponseEntity.ok().build();\n";
    } else {
        s += "            " + result + " result = " + call + ";\n";
        // A bare text would go out as text/plain; the client reads JSON.
        const std::string body = result == "String" ? "TextNode.valueOf(result)" : "result";
        // DELETE has no branch of its own here: with an output it answers 200, since a 204 could
        // not carry the body.
        if (verb == "POST")
            s += "            return ResponseEntity.status(HttpStatus.CREATED).body(" + body + ");\n";
        else
            s += "            return ResponseEntity.ok(" + body + ");\n";
    }
    // Catches exceptions of the service call, checked or not, and lets zarnStatus choose the
    // status. A ResponseStatusException with 404 answers 404, an IllegalStateException answers
    // 500. A java.lang.Error is not an Exception and passes through to Spring.
    s += "        } catch (java.lang.Exception e) {\n";
    s += "            return ResponseEntity.status(zarnStatus(e))\n";
    // Uses the name TypeNames gave for Map, which keeps this call in step with whether
    // java.util.Map is imported.
    s += "                    .body(" + mapUtil + ".of(\"error\", zarnMessage(e)));\n";
    s += "        }\n";
    s += "    }\n";
}

}  // namespace

// Writes one controller class from top to bottom: imports, class head with the service handed in
// through the constructor, the handlers, then the shared helpers. The same `names` object serves
// the imports and the handlers, so a type is either imported and written short or not imported and
// written with its package.
Status emitController(const JavaContract& contract, const ast::Module& module, emitter::OutputSink& out) {
    const std::string cap = capitalize(module.Name);
    TypeNames names(contract.Types, controllerTaken(cap), false);
    // A module without actions gets a class with just its constructor. The helpers and the imports
    // that serve them are then left out, so this flag has to guard both.
    const bool helpers = !module.Actions.empty();

    std::string s = kBanner;
    s += "package " + kControllersPackage + ";\n\n";
    for (const auto& t : moduleTypes(module))
        if (contract.Types.count(t) > 0 && !names.Qualified(t)) s += "import " + kModelsPackage + "." + t + ";\n";
    s += "import " + kServicesPackage + ".I" + cap + "Service;\n";
    if (helpers) {
        s += "import com.fasterxml.jackson.databind.DeserializationFeature;\n";
        s += "import com.fasterxml.jackson.databind.JsonMappingException;\n";
        s += "import com.fasterxml.jackson.databind.JsonNode;\n";
        s += "import com.fasterxml.jackson.databind.MapperFeature;\n";
        s += "import com.fasterxml.jackson.databind.ObjectMapper;\n";
        s += "import com.fasterxml.jackson.databind.cfg.CoercionAction;\n";
        s += "import com.fasterxml.jackson.databind.cfg.CoercionInputShape;\n";
        s += "import com.fasterxml.jackson.databind.json.JsonMapper;\n";
        s += "import com.fasterxml.jackson.databind.node.TextNode;\n";
        s += "import com.fasterxml.jackson.databind.type.LogicalType;\n";
        s += "import jakarta.validation.Validation;\n";
        s += "import jakarta.validation.Validator;\n";
    }
    s += "import org.springframework.http.HttpStatus;\n";
    if (helpers) s += "import org.springframework.http.HttpStatusCode;\n";
    s += "import org.springframework.http.ResponseEntity;\n";
    if (helpers) {
        s += "import org.springframework.http.converter.HttpMessageNotReadableException;\n";
    }
    s += "import org.springframework.web.bind.annotation.*;\n";
    if (helpers) s += "import org.springframework.web.server.ResponseStatusException;\n";
    // When the contract has its own List or Map, the java.util import would compete with it, so it
    // is dropped and the rewriting of the helpers further down supplies the full names.
    if (names.UtilImported("List")) s += "import java.util.List;\n";
    if (names.UtilImported("Map")) s += "import java.util.Map;\n";
    s += "\n";
    if (!module.Description.empty()) s += "/** " + javaDoc(module.Description) + " */\n";
    s += "@RestController\n";
    // Without a prefix the annotation is left out and each handler's mapping is already the whole
    // path.
    if (!module.Prefix.empty()) s += "@RequestMapping(" + javaString(springPath(module.Prefix)) + ")\n";
    s += "public class " + cap + "Controller {\n\n";
    s += "    private final I" + cap + "Service service;\n\n";
    s += "    public " + cap + "Controller(I" + cap + "Service service) {\n";
    s += "        this.service = service;\n";
    s += "    }\n";
    // Names are worked out for the whole module at once and matched to the actions by index, so
    // the vector must keep the order of module.Actions.
    auto methods = javaMethodNames(module);
    for (std::size_t i = 0; i < module.Actions.size(); ++i)
        writeJavaHandler(s, module, module.Actions[i], methods[i], names);
    if (helpers) {
        // Works on a copy, since kHelpers is a constant shared by all controllers and the
        // rewriting depends on this contract's type names.
        std::string h(kHelpers);
        // A contract type named List or Map keeps java.util's out of the imports.
        if (!names.UtilImported("List") || !names.UtilImported("Map")) {
            std::string fixed;
            fixed.reserve(h.size() + 64);
            // Walks the text once, copying it to `fixed` and replacing the short names on the way.
            // The loop has no step of its own: each branch moves `i` past what it consumed.
            // Reading from `h` and writing to `fixed` means that inserted text is not scanned
            // again.
            for (std::size_t i = 0; i < h.size();) {
                // True when the token starts at `i` and is not the tail of a longer name. The
                // character before it may be neither a letter, a digit nor a dot, so `List<`
                // inside `ArrayList<` or `java.util.List<` is left alone. Near the end of the
                // text, compare sees a shorter piece and reports a difference.
                auto word = [&](std::string_view w) {
                    if (h.compare(i, w.size(), w) != 0) return false;
                    if (i == 0) return true;
                    // The cast matters because std::isalnum has undefined behaviour for negative
                    // values, which a plain char can hold.
                    auto before = static_cast<unsigned char>(h[i - 1]);
                    return !std::isalnum(before) && before != '.';
                };
                if (!names.UtilImported("List") && word("List<")) {
                    fixed += "java.util.List<";
                    // The step is the length of the matched token: 5 for `List<`, 7 for `List.of`,
                    // 4 for `Map<`, 6 for `Map.of`. A wrong count would drop or repeat characters,
                    // so it must change together with the token. For example, `Map.of("error"`
                    // becomes `java.util.Map.of("error"`, and scanning goes on at the bracket.
                    i += 5;
                } else if (!names.UtilImported("List") && word("List.of")) {
                    fixed += "java.util.List.of";
                    i += 7;
                } else if (!names.UtilImported("Map") && word("Map<")) {
                    fixed += "java.util.Map<";
                    i += 4;
                } else if (!names.UtilImported("Map") && word("Map.of")) {
                    fixed += "java.util.Map.of";
                    i += 6;
                } else {
                    // Everything else is copied one character at a time, and this also guarantees
                    // that the loop moves forward.
                    fixed += h[i++];
                }
            }
            h = std::move(fixed);
        }
        s += h;
    }
    s += "}\n";
    // The file name repeats the class name because Java requires a public class to stand in a file
    // of its own name. The status of the write is handed back to the caller.
    return out.Write("controllers/" + cap + "Controller.java", std::move(s));
}

}  // namespace zarn::java
