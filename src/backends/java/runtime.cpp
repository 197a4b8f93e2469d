// Runtime support of the generated tree, written as whole files under
// runtime/ (package com.example.generated.runtime):
//   Wire.java          reading a request strictly: the body as a JSON tree
//                      (415 for another media type), the checks of every
//                      scalar, list and map, query values read as their type,
//                      every problem collected with its wire path
//   InvalidRequest.java  the 400 answer's exception, carrying every problem
//   ErrorAnswers.java  the error shape of every answer the tree gives:
//                      400, 404, 405 (with Allow), 415, a service's
//                      ResponseStatusException, and 500 for anything else
//                      (logged, never sent)
//   WebSetup.java      Tomcat lets an encoded "/" through to the router, so
//                      a path parameter is decoded exactly once, and answers
//                      what it refuses itself in the same JSON shape
// Checks.java (checks.cpp) holds the contract's own checks, built on Wire.
#include <string>

#include "backends/java/java.h"

namespace zarn::java {
namespace {

constexpr std::string_view kWire = R"java(package com.example.generated.runtime;

import com.fasterxml.jackson.core.JsonProcessingException;
import com.fasterxml.jackson.databind.DeserializationFeature;
import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.ObjectMapper;
import com.fasterxml.jackson.databind.json.JsonMapper;
import com.fasterxml.jackson.databind.node.ArrayNode;
import com.fasterxml.jackson.databind.node.JsonNodeFactory;
import com.fasterxml.jackson.databind.node.ObjectNode;
import jakarta.servlet.http.HttpServletRequest;
import java.io.IOException;
import java.math.BigInteger;
import java.net.URLDecoder;
import java.nio.charset.StandardCharsets;
import java.time.DateTimeException;
import java.time.LocalDate;
import java.util.ArrayList;
import java.util.Iterator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.springframework.http.HttpStatus;

/**
 * Reads requests the way the contract says: JSON types are strict (no number
 * for a text, no text for a number, no float for an int), null is refused for
 * every field and inside lists and maps, an int is whole and within
 * +-(2^53-1), dates are on the calendar. Every problem is collected with its
 * wire path (n, list[1], map.a, kids[0].s; "" for the body as a whole); the
 * messages name the contract's types and never repeat the value sent.
 */
public final class Wire {
    private Wire() {}

    /** The largest int the contract allows either side of zero: 2^53 - 1. */
    public static final long MAX_INT = 9007199254740991L;

    /** One problem of a request. */
    public record Detail(String path, String message) {}

    /** The problems of one request, in the order they were found. */
    public static final class Problems {
        private final List<Detail> details = new ArrayList<>();

        public void add(String path, String message) {
            details.add(new Detail(path, message));
        }

        /** Fails the request with every problem found, if there is any. */
        public void refuse() {
            if (!details.isEmpty()) throw new InvalidRequest(List.copyOf(details));
        }
    }

    /** skip and the names a model declares again below its parent. */
    public static Set<String> union(Set<String> skip, String... names) {
        java.util.HashSet<String> all = new java.util.HashSet<>(skip);
        all.addAll(List.of(names));
        return all;
    }

    /** A check of one value, which adds its problems under path. */
    @FunctionalInterface
    public interface Check {
        void check(JsonNode value, String path, Problems out);
    }

    /** A request refused before its input is read (415). */
    public static final class Refused extends RuntimeException {
        final HttpStatus status;
        final String error;

        Refused(HttpStatus status, String error) {
            super(error);
            this.status = status;
            this.error = error;
        }
    }

    private static final ObjectMapper READER = JsonMapper.builder()
            .enable(DeserializationFeature.FAIL_ON_TRAILING_TOKENS)
            .build();
    // Trees reach it only once every check passed.
    private static final ObjectMapper MODELS = JsonMapper.builder()
            .disable(DeserializationFeature.FAIL_ON_UNKNOWN_PROPERTIES)
            .build();

    /**
     * The body as a JSON tree, checked by check; null when it is no JSON
     * (the problem is added). A body that is not application/json is refused
     * with 415 before anything is read.
     */
    public static JsonNode body(HttpServletRequest request, Check check, Problems out) {
        if (!isJson(request.getContentType())) throw new Refused(HttpStatus.UNSUPPORTED_MEDIA_TYPE, "unsupported media type");
        JsonNode tree;
        try {
            tree = READER.readTree(request.getInputStream());
        } catch (JsonProcessingException e) {
            out.add("", "the body is not valid JSON");
            return null;
        } catch (IOException e) {
            out.add("", "the body could not be read");
            return null;
        }
        if (tree == null || tree.isMissingNode()) {
            out.add("", "a JSON body is required");
            return null;
        }
        check.check(tree, "", out);
        return tree;
    }

    static boolean isJson(String contentType) {
        if (contentType == null) return false;
        int end = contentType.indexOf(';');
        String type = (end < 0 ? contentType : contentType.substring(0, end)).trim();
        return type.equalsIgnoreCase("application/json");
    }

    /** Builds a model from a tree its checks passed. */
    public static <T> T convert(JsonNode tree, Class<T> type) {
        return MODELS.convertValue(tree, type);
    }

    // ---- paths ----------------------------------------------------------------

    public static String at(String path, String key) {
        return path.isEmpty() ? key : path + "." + key;
    }

    public static String at(String path, int index) {
        return path + "[" + index + "]";
    }

    // ---- fields ---------------------------------------------------------------

    /** Whether value is a JSON object; otherwise the problem is added. */
    public static boolean object(JsonNode value, String path, String model, Problems out) {
        if (value.isNull()) out.add(path, "must not be null");
        else if (!value.isObject()) out.add(path, "must be an object (" + model + ")");
        else return true;
        return false;
    }

    /** A field of an object: required ones must be there; null is refused either way. */
    public static void field(JsonNode object, String path, String name, boolean required, Check check, Problems out) {
        JsonNode value = object.get(name);
        if (value == null) {
            if (required) out.add(at(path, name), "is required");
            return;
        }
        check.check(value, at(path, name), out);
    }

    // ---- values ---------------------------------------------------------------

    private static boolean present(JsonNode value, String path, Problems out) {
        if (!value.isNull()) return true;
        out.add(path, "must not be null");
        return false;
    }

    public static void string(JsonNode value, String path, Problems out) {
        if (present(value, path, out) && !value.isTextual()) out.add(path, "must be a string");
    }

    public static void integer(JsonNode value, String path, Problems out) {
        if (!present(value, path, out)) return;
        if (!value.isIntegralNumber() || !value.canConvertToLong()
                || value.longValue() > MAX_INT || value.longValue() < -MAX_INT) {
            out.add(path, "must be an int (a whole number within -9007199254740991..9007199254740991)");
        }
    }

    public static void number(JsonNode value, String path, Problems out) {
        if (present(value, path, out) && (!value.isNumber() || !Double.isFinite(value.doubleValue())))
            out.add(path, "must be a float (a finite number)");
    }

    public static void bool(JsonNode value, String path, Problems out) {
        if (present(value, path, out) && !value.isBoolean()) out.add(path, "must be a bool (true or false)");
    }

    private static final Pattern DATE = Pattern.compile("(\\d{4})-(\\d{2})-(\\d{2})");
    private static final Pattern DATE_TIME = Pattern.compile(
            "(\\d{4}-\\d{2}-\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(\\.\\d+)?(Z|[+-](\\d{2}):(\\d{2}))");
    private static final Pattern UUID = Pattern.compile(
            "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");

    static boolean isDate(String text) {
        Matcher m = DATE.matcher(text);
        if (!m.matches()) return false;
        try {
            LocalDate.of(Integer.parseInt(m.group(1)), Integer.parseInt(m.group(2)), Integer.parseInt(m.group(3)));
            return true;
        } catch (DateTimeException e) {
            return false;
        }
    }

    static boolean isDateTime(String text) {
        Matcher m = DATE_TIME.matcher(text);
        if (!m.matches() || !isDate(m.group(1))) return false;
        if (Integer.parseInt(m.group(2)) > 23 || Integer.parseInt(m.group(3)) > 59 || Integer.parseInt(m.group(4)) > 59)
            return false;
        return m.group(7) == null || (Integer.parseInt(m.group(7)) <= 23 && Integer.parseInt(m.group(8)) <= 59);
    }

    public static void date(JsonNode value, String path, Problems out) {
        if (present(value, path, out) && !(value.isTextual() && isDate(value.textValue())))
            out.add(path, "must be a date (YYYY-MM-DD, a day of the calendar)");
    }

    public static void dateTime(JsonNode value, String path, Problems out) {
        if (present(value, path, out) && !(value.isTextual() && isDateTime(value.textValue())))
            out.add(path, "must be a datetime (RFC 3339: YYYY-MM-DDThh:mm:ss, an optional fraction, Z or +hh:mm)");
    }

    public static void uuid(JsonNode value, String path, Problems out) {
        if (present(value, path, out) && !(value.isTextual() && UUID.matcher(value.textValue()).matches()))
            out.add(path, "must be a uuid (8-4-4-4-12 hexadecimal digits)");
    }

    /** One of the values of enum name, spelt as the contract spells them. */
    public static Check oneOf(String name, Set<String> values, String listed) {
        return (value, path, out) -> {
            if (present(value, path, out) && !(value.isTextual() && values.contains(value.textValue())))
                out.add(path, "must be a " + name + ": one of " + listed);
        };
    }

    public static Check list(Check element) {
        return (value, path, out) -> {
            if (!present(value, path, out)) return;
            if (!value.isArray()) {
                out.add(path, "must be a list");
                return;
            }
            for (int i = 0; i < value.size(); i++) element.check(value.get(i), at(path, i), out);
        };
    }

    public static Check map(Check element) {
        return (value, path, out) -> {
            if (!present(value, path, out)) return;
            if (!value.isObject()) {
                out.add(path, "must be a map (a JSON object)");
                return;
            }
            for (Iterator<Map.Entry<String, JsonNode>> it = value.fields(); it.hasNext();) {
                Map.Entry<String, JsonNode> e = it.next();
                element.check(e.getValue(), at(path, e.getKey()), out);
            }
        };
    }

    // ---- query strings --------------------------------------------------------

    /** How a query value is read before its check. */
    public enum Kind { NUMBER, BOOL, TEXT, JSON }

    public static ObjectNode tree() {
        return JsonNodeFactory.instance.objectNode();
    }

    private static final Pattern WHOLE = Pattern.compile("-?\\d+");
    private static final Pattern DECIMAL = Pattern.compile("-?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?");

    // A text that does not read as its kind stays a text, which its check
    // then refuses with the message of the contract's type.
    static JsonNode read(String text, Kind kind) {
        JsonNodeFactory f = JsonNodeFactory.instance;
        switch (kind) {
            case NUMBER:
                if (WHOLE.matcher(text).matches()) return f.numberNode(new BigInteger(text));
                if (DECIMAL.matcher(text).matches()) return f.numberNode(Double.parseDouble(text));
                return f.textNode(text);
            case BOOL:
                if (text.equals("true")) return f.booleanNode(true);
                if (text.equals("false")) return f.booleanNode(false);
                return f.textNode(text);
            case JSON:
                try {
                    JsonNode tree = READER.readTree(text);
                    return tree == null || tree.isMissingNode() ? f.textNode(text) : tree;
                } catch (JsonProcessingException e) {
                    return f.textNode(text);
                }
            default:
                return f.textNode(text);
        }
    }

    /**
     * The parameters of the query string alone (never a form body's), each
     * key with its values in order. A piece that is no well-formed
     * percent-encoding is a problem of the query as a whole.
     */
    public static Map<String, String[]> query(HttpServletRequest request, Problems out) {
        Map<String, List<String>> seen = new LinkedHashMap<>();
        String raw = request.getQueryString();
        boolean malformed = false;
        if (raw != null) {
            for (String piece : raw.split("&", -1)) {
                if (piece.isEmpty()) continue;
                int eq = piece.indexOf('=');
                try {
                    String key = URLDecoder.decode(eq < 0 ? piece : piece.substring(0, eq), StandardCharsets.UTF_8);
                    String value = eq < 0 ? "" : URLDecoder.decode(piece.substring(eq + 1), StandardCharsets.UTF_8);
                    seen.computeIfAbsent(key, k -> new ArrayList<>()).add(value);
                } catch (IllegalArgumentException e) {
                    malformed = true;
                }
            }
        }
        if (malformed) out.add("", "the query string is not well-formed percent-encoding");
        Map<String, String[]> params = new LinkedHashMap<>();
        seen.forEach((key, values) -> params.put(key, values.toArray(new String[0])));
        return params;
    }

    /** A query parameter of one value: given twice is a problem. */
    public static void param(Map<String, String[]> query, String name, boolean required, Kind kind, Check check,
                             ObjectNode into, Problems out) {
        String[] values = query.get(name);
        if (values == null || values.length == 0) {
            if (required) out.add(name, "is required");
            return;
        }
        if (values.length > 1) {
            out.add(name, "must be given once");
            return;
        }
        JsonNode value = read(values[0], kind);
        check.check(value, name, out);
        into.set(name, value);
    }

    /** A list in the query: one key per item. */
    public static void params(Map<String, String[]> query, String name, boolean required, Kind kind, Check element,
                              ObjectNode into, Problems out) {
        String[] values = query.get(name);
        if (values == null || values.length == 0) {
            if (required) out.add(name, "is required");
            return;
        }
        ArrayNode items = into.putArray(name);
        for (String text : values) {
            JsonNode value = read(text, kind);
            element.check(value, name, out);
            items.add(value);
        }
    }
}
)java";

constexpr std::string_view kInvalidRequest = R"java(package com.example.generated.runtime;

import java.util.List;

/** A request that does not fit the contract: answered 400 with every problem. */
public final class InvalidRequest extends RuntimeException {
    private final List<Wire.Detail> details;

    public InvalidRequest(List<Wire.Detail> details) {
        super("Validation failed");
        this.details = details;
    }

    public List<Wire.Detail> details() {
        return details;
    }
}
)java";

constexpr std::string_view kErrorAnswers = R"java(package com.example.generated.runtime;

import java.util.LinkedHashMap;
import java.util.Map;
import java.util.Set;
import java.util.stream.Collectors;
import org.slf4j.Logger;
import org.slf4j.LoggerFactory;
import org.springframework.http.HttpHeaders;
import org.springframework.http.HttpMethod;
import org.springframework.http.HttpStatus;
import org.springframework.http.HttpStatusCode;
import org.springframework.http.MediaType;
import org.springframework.http.ResponseEntity;
import org.springframework.web.ErrorResponse;
import org.springframework.web.HttpMediaTypeNotSupportedException;
import org.springframework.web.HttpRequestMethodNotSupportedException;
import org.springframework.web.bind.annotation.ExceptionHandler;
import org.springframework.web.bind.annotation.RestControllerAdvice;
import org.springframework.web.multipart.MultipartException;
import org.springframework.web.server.ResponseStatusException;
import org.springframework.web.servlet.NoHandlerFoundException;
import org.springframework.web.servlet.resource.NoResourceFoundException;

/**
 * Every error the tree answers is JSON with an "error" text:
 * 400 {"error": "Validation failed", "details": [{"path", "message"}, ...]},
 * 404 "not found", 405 "method not allowed" (with Allow),
 * 415 "unsupported media type", a service's ResponseStatusException its
 * status and reason, and any other failure 500 "internal server error",
 * logged here and never sent.
 */
@RestControllerAdvice
public class ErrorAnswers {
    private static final Logger LOG = LoggerFactory.getLogger(ErrorAnswers.class);

    @ExceptionHandler(Exception.class)
    public ResponseEntity<Object> answer(Exception e) {
        if (e instanceof InvalidRequest invalid) {
            Map<String, Object> body = new LinkedHashMap<>();
            body.put("error", "Validation failed");
            body.put("details", invalid.details());
            return json(HttpStatus.BAD_REQUEST, body, null);
        }
        if (e instanceof Wire.Refused refused) return error(refused.status, refused.error);
        if (e instanceof HttpRequestMethodNotSupportedException m) {
            Set<HttpMethod> allowed = m.getSupportedHttpMethods();
            HttpHeaders headers = new HttpHeaders();
            if (allowed != null && !allowed.isEmpty()) {
                headers.set(HttpHeaders.ALLOW,
                        allowed.stream().map(HttpMethod::name).sorted().collect(Collectors.joining(", ")));
            }
            return json(HttpStatus.METHOD_NOT_ALLOWED, Map.of("error", "method not allowed"), headers);
        }
        if (e instanceof NoResourceFoundException || e instanceof NoHandlerFoundException)
            return error(HttpStatus.NOT_FOUND, "not found");
        // No action reads multipart: Spring's attempt at it (a boundary
        // missing, ...) is the client's wrong media type.
        if (e instanceof HttpMediaTypeNotSupportedException || e instanceof MultipartException)
            return error(HttpStatus.UNSUPPORTED_MEDIA_TYPE, "unsupported media type");
        if (e instanceof ResponseStatusException s) {
            String reason = s.getReason();
            return error(s.getStatusCode(), reason != null ? reason : phrase(s.getStatusCode()));
        }
        if (e instanceof ErrorResponse r && r.getStatusCode().is4xxClientError()) {
            // Spring's own refusal of a request (406, a missing header, ...).
            return error(r.getStatusCode(), phrase(r.getStatusCode()));
        }
        LOG.error("unexpected failure", e);
        return error(HttpStatus.INTERNAL_SERVER_ERROR, "internal server error");
    }

    private static String phrase(HttpStatusCode status) {
        HttpStatus known = HttpStatus.resolve(status.value());
        return known != null ? known.getReasonPhrase().toLowerCase(java.util.Locale.ROOT) : "request failed";
    }

    private static ResponseEntity<Object> error(HttpStatusCode status, String error) {
        return json(status, Map.of("error", error), null);
    }

    // The content type is set here, so the answer is JSON whatever the
    // request's Accept says.
    private static ResponseEntity<Object> json(HttpStatusCode status, Object body, HttpHeaders headers) {
        ResponseEntity.BodyBuilder b = ResponseEntity.status(status).contentType(MediaType.APPLICATION_JSON);
        if (headers != null) b.headers(headers);
        return b.body(body);
    }
}
)java";

constexpr std::string_view kWebSetup = R"java(package com.example.generated.runtime;

import java.io.IOException;
import java.io.Writer;
import java.util.Locale;
import org.apache.catalina.Lifecycle;
import org.apache.catalina.Valve;
import org.apache.catalina.connector.Request;
import org.apache.catalina.connector.Response;
import org.apache.catalina.core.StandardHost;
import org.apache.catalina.valves.ErrorReportValve;
import org.apache.tomcat.util.buf.EncodedSolidusHandling;
import org.springframework.boot.web.embedded.tomcat.TomcatServletWebServerFactory;
import org.springframework.boot.web.server.WebServerFactoryCustomizer;
import org.springframework.context.annotation.Bean;
import org.springframework.context.annotation.Configuration;
import org.springframework.http.HttpStatus;

/**
 * Tomcat's part of the contract's rules. It refuses an encoded "/" or "\"
 * (%2F, %5C) in a path by default; here both pass through undecoded, so the
 * router splits the path on real slashes only and a path parameter is
 * percent-decoded exactly once (a%2Fb arrives as a/b). And the requests
 * Tomcat itself refuses before the application sees them (a control
 * character in the path, ...) are answered in the same JSON error shape.
 */
@Configuration(proxyBeanMethods = false)
public class WebSetup {
    @Bean
    public WebServerFactoryCustomizer<TomcatServletWebServerFactory> zarnTomcat() {
        return factory -> {
            factory.addConnectorCustomizers(connector -> {
                connector.setEncodedSolidusHandling(EncodedSolidusHandling.PASS_THROUGH.getValue());
                connector.setEncodedReverseSolidusHandling(EncodedSolidusHandling.PASS_THROUGH.getValue());
            });
            factory.addContextCustomizers(context -> {
                if (!(context.getParent() instanceof StandardHost host)) return;
                host.addLifecycleListener(event -> {
                    if (!Lifecycle.AFTER_START_EVENT.equals(event.getType())) return;
                    for (Valve valve : host.getPipeline().getValves())
                        if (valve.getClass() == ErrorReportValve.class) host.getPipeline().removeValve(valve);
                    host.getPipeline().addValve(new JsonErrors());
                });
            });
        };
    }

    /** Tomcat's own error answers as {"error": "<reason>"}. */
    static final class JsonErrors extends ErrorReportValve {
        @Override
        protected void report(Request request, Response response, Throwable throwable) {
            int status = response.getStatus();
            if (status < 400 || response.getContentWritten() > 0 || !response.setErrorReported()) return;
            HttpStatus known = HttpStatus.resolve(status);
            String error = status >= 500 ? "internal server error"
                    : known != null ? known.getReasonPhrase().toLowerCase(Locale.ROOT) : "request refused";
            try {
                response.setContentType("application/json");
                response.setCharacterEncoding("UTF-8");
                Writer writer = response.getReporter();
                if (writer != null) {
                    writer.write("{\"error\":\"" + error + "\"}");
                    response.finishResponse();
                }
            } catch (IOException | IllegalStateException e) {
                // The connection is gone or the answer already started.
            }
        }
    }
}
)java";

}  // namespace

Status emitRuntime(const JavaContract& contract, emitter::OutputSink& out) {
    const std::string dir = "runtime/";
    const std::pair<const char*, std::string_view> files[] = {
        {"Wire.java", kWire},
        {"InvalidRequest.java", kInvalidRequest},
        {"ErrorAnswers.java", kErrorAnswers},
        {"WebSetup.java", kWebSetup},
    };
    for (const auto& [name, text] : files)
        if (auto st = out.Write(dir + name, kBanner + std::string(text)); !st.ok()) return st;
    return emitChecks(contract, out);
}

}  // namespace zarn::java
