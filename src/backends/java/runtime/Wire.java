package com.example.generated.runtime;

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
