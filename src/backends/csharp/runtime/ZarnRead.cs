using System.Globalization;
using System.Text.Json;
using Microsoft.AspNetCore.Http;
using Microsoft.AspNetCore.Http.Features;
using Microsoft.AspNetCore.Mvc;

namespace ZarnGenerated.Runtime;

/// <summary>One problem of a request: the wire path of the value (a field, a list item, a map entry, a
/// query parameter; "" for the body as a whole) and what is wrong with it, never the value itself.</summary>
public sealed record ZarnProblem(string Path, string Message);

/// <summary>The answer of every failure but a validation one: {"error": message}.</summary>
public sealed record ZarnError(string Error);

/// <summary>The answer of a request that does not fit the contract: every problem at once.</summary>
public sealed record ZarnValidationError(string Error, IReadOnlyList<ZarnProblem> Details);

/// <summary>Reads one JSON value found at a wire path; a value that does not fit adds a problem.</summary>
public delegate bool ZarnReader<T>(JsonElement element, string path, List<ZarnProblem> problems, out T value);

/// <summary>Reads the text of one query value or path segment.</summary>
public delegate bool ZarnTextReader<T>(string text, out T value);

/// <summary>The JSON answers of the generated controllers and hooks.</summary>
public static class ZarnResults
{
    public static IActionResult Error(int status, string message) =>
        new JsonResult(new ZarnError(message)) { StatusCode = status };

    public static IActionResult Invalid(List<ZarnProblem> problems) =>
        new JsonResult(new ZarnValidationError("Validation failed", problems)) { StatusCode = 400 };

    public static IActionResult Internal() => Error(500, "internal server error");
}

/// <summary>The strict readers of the contract's types: JSON values, query values and path segments.
/// Nothing is coerced: a number is never a bool, a string never a number, null never a value.</summary>
public static class ZarnRead
{
    /// <summary>The largest int every client reads exactly: 2^53 - 1.</summary>
    public const long MaxSafeInteger = 9007199254740991;

    public static string Field(string path, string name) => path.Length == 0 ? name : path + "." + name;

    public static string Item(string path, int index) => path + "[" + index.ToString(CultureInfo.InvariantCulture) + "]";

    /// <summary>Adds the problem of a value that is null or of another type than expected.</summary>
    public static bool Wrong<T>(JsonElement element, string path, List<ZarnProblem> problems, string expected, out T value)
    {
        problems.Add(new ZarnProblem(path, element.ValueKind == JsonValueKind.Null ? "must not be null" : "expected " + expected));
        value = default!;
        return false;
    }

    /// <summary>Adds the problem of a required field that was not sent.</summary>
    public static bool Missing(string path, List<ZarnProblem> problems, string type)
    {
        problems.Add(new ZarnProblem(path, "required " + type + " is missing"));
        return false;
    }

    public static bool Int(JsonElement element, string path, List<ZarnProblem> problems, out long value)
    {
        if (element.ValueKind == JsonValueKind.Number)
        {
            if (element.TryGetInt64(out value) && value >= -MaxSafeInteger && value <= MaxSafeInteger) return true;
            // 1e2 and 2.0 are whole numbers too.
            if (element.TryGetDouble(out var d) && Math.Floor(d) == d && Math.Abs(d) <= MaxSafeInteger)
            {
                value = (long)d;
                return true;
            }
        }
        return Wrong(element, path, problems, "int (a whole number within +-(2^53 - 1))", out value);
    }

    public static bool Float(JsonElement element, string path, List<ZarnProblem> problems, out double value)
    {
        if (element.ValueKind == JsonValueKind.Number && element.TryGetDouble(out value) && double.IsFinite(value)) return true;
        return Wrong(element, path, problems, "float", out value);
    }

    public static bool Bool(JsonElement element, string path, List<ZarnProblem> problems, out bool value)
    {
        if (element.ValueKind == JsonValueKind.True || element.ValueKind == JsonValueKind.False)
        {
            value = element.ValueKind == JsonValueKind.True;
            return true;
        }
        return Wrong(element, path, problems, "bool", out value);
    }

    /// <summary>The text of a JSON string; false for another kind of value or text that is not UTF-8.</summary>
    public static bool TryText(JsonElement element, out string text)
    {
        text = "";
        if (element.ValueKind != JsonValueKind.String) return false;
        try
        {
            text = element.GetString()!;
            return true;
        }
        catch (InvalidOperationException)
        {
            return false;  // not UTF-8
        }
    }

    public static bool Str(JsonElement element, string path, List<ZarnProblem> problems, out string value)
    {
        if (TryText(element, out value)) return true;
        return Wrong(element, path, problems, "string", out value);
    }

    public static bool Date(JsonElement element, string path, List<ZarnProblem> problems, out DateOnly value)
    {
        if (TryText(element, out var text) && DateText(text, out value)) return true;
        return Wrong(element, path, problems, "date (YYYY-MM-DD)", out value);
    }

    public static bool Instant(JsonElement element, string path, List<ZarnProblem> problems, out DateTimeOffset value)
    {
        if (TryText(element, out var text) && InstantText(text, out value)) return true;
        return Wrong(element, path, problems, "datetime (RFC 3339, such as 2024-05-06T07:08:09Z)", out value);
    }

    public static bool Uuid(JsonElement element, string path, List<ZarnProblem> problems, out string value)
    {
        if (TryText(element, out var text) && UuidText(text, out value)) return true;
        return Wrong(element, path, problems, "uuid", out value);
    }

    public static bool ListOf<T>(JsonElement element, string path, List<ZarnProblem> problems, string expected,
        ZarnReader<T> item, out List<T> value)
    {
        if (element.ValueKind != JsonValueKind.Array) return Wrong(element, path, problems, expected, out value);
        value = new List<T>(element.GetArrayLength());
        bool ok = true;
        int i = 0;
        foreach (var x in element.EnumerateArray())
        {
            if (item(x, Item(path, i), problems, out var v)) value.Add(v);
            else ok = false;
            i++;
        }
        return ok;
    }

    public static bool MapOf<T>(JsonElement element, string path, List<ZarnProblem> problems, string expected,
        ZarnReader<T> item, out Dictionary<string, T> value)
    {
        if (element.ValueKind != JsonValueKind.Object) return Wrong(element, path, problems, expected, out value);
        value = new Dictionary<string, T>();
        bool ok = true;
        foreach (var entry in element.EnumerateObject())
        {
            string key;
            try
            {
                key = entry.Name;
            }
            catch (InvalidOperationException)
            {
                problems.Add(new ZarnProblem(path, "expected " + expected + " with UTF-8 keys"));
                ok = false;
                continue;
            }
            if (item(entry.Value, Field(path, key), problems, out var v)) value[key] = v;
            else ok = false;
        }
        return ok;
    }

    // ---- text: query strings, query values and path segments ------------------

    public static bool IntText(string text, out long value) =>
        long.TryParse(text, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out value) &&
        value >= -MaxSafeInteger && value <= MaxSafeInteger;

    public static bool FloatText(string text, out double value) =>
        double.TryParse(text, NumberStyles.AllowLeadingSign | NumberStyles.AllowDecimalPoint | NumberStyles.AllowExponent,
            CultureInfo.InvariantCulture, out value) && double.IsFinite(value);

    public static bool BoolText(string text, out bool value)
    {
        value = text == "true";
        return value || text == "false";
    }

    public static bool StrText(string text, out string value)
    {
        value = text;
        return true;
    }

    /// <summary>YYYY-MM-DD on the real calendar.</summary>
    public static bool DateText(string text, out DateOnly value)
    {
        value = default;
        if (text.Length != 10 || text[4] != '-' || text[7] != '-') return false;
        if (!Digits(text, 0, 4, out int y) || !Digits(text, 5, 2, out int m) || !Digits(text, 8, 2, out int d)) return false;
        if (y < 1 || m < 1 || m > 12 || d < 1 || d > System.DateTime.DaysInMonth(y, m)) return false;
        value = new DateOnly(y, m, d);
        return true;
    }

    /// <summary>RFC 3339: YYYY-MM-DDTHH:MM:SS, an optional fraction, then Z or +-HH:MM; upper-case T and Z.
    /// Digits of a fraction past the seventh (100 ns) are dropped.</summary>
    public static bool InstantText(string text, out DateTimeOffset value)
    {
        value = default;
        if (text.Length < 20 || !DateText(text.Substring(0, 10), out var date) || text[10] != 'T' || text[13] != ':' ||
            text[16] != ':')
            return false;
        if (!Digits(text, 11, 2, out int h) || !Digits(text, 14, 2, out int min) || !Digits(text, 17, 2, out int sec) ||
            h > 23 || min > 59 || sec > 59)
            return false;
        int i = 19;
        long ticks = 0;
        if (text[i] == '.')
        {
            int start = ++i;
            while (i < text.Length && text[i] >= '0' && text[i] <= '9')
            {
                if (i - start < 7) ticks = ticks * 10 + (text[i] - '0');
                i++;
            }
            if (i == start) return false;
            for (int n = i - start; n < 7; n++) ticks *= 10;
        }
        TimeSpan offset;
        if (i == text.Length - 1 && text[i] == 'Z')
            offset = TimeSpan.Zero;
        else if (i == text.Length - 6 && (text[i] == '+' || text[i] == '-') && text[i + 3] == ':' &&
                 Digits(text, i + 1, 2, out int oh) && Digits(text, i + 4, 2, out int om) && oh <= 23 && om <= 59)
            offset = text[i] == '-' ? -new TimeSpan(oh, om, 0) : new TimeSpan(oh, om, 0);
        else
            return false;
        try
        {
            var local = new System.DateTime(date.Year, date.Month, date.Day, h, min, sec, DateTimeKind.Unspecified).AddTicks(ticks);
            // DateTimeOffset holds offsets up to 14 hours; a larger one keeps its instant, in UTC.
            value = offset.Duration() <= TimeSpan.FromHours(14)
                ? new DateTimeOffset(local, offset)
                : new DateTimeOffset(System.DateTime.SpecifyKind(local - offset, DateTimeKind.Unspecified), TimeSpan.Zero);
            return true;
        }
        catch (ArgumentOutOfRangeException)
        {
            return false;  // before year 1 or after year 9999 in UTC
        }
    }

    /// <summary>8-4-4-4-12 hex digits, any version or variant, either case; kept as sent.</summary>
    public static bool UuidText(string text, out string value)
    {
        value = text;
        if (text.Length != 36) return false;
        for (int i = 0; i < text.Length; i++)
        {
            char c = text[i];
            if (i == 8 || i == 13 || i == 18 || i == 23)
            {
                if (c != '-') return false;
            }
            else if (!char.IsAsciiHexDigit(c))
            {
                return false;
            }
        }
        return true;
    }

    /// <summary>Reads query parameter name (of a query ParseQuery read): false with a problem when it is
    /// repeated or does not read as its type, present false when it is absent. An empty value is a value
    /// (an empty string).</summary>
    public static bool Query<T>(Dictionary<string, List<string>> query, string name, List<ZarnProblem> problems,
        string expected, ZarnTextReader<T> read, out T value, out bool present)
    {
        value = default!;
        present = query.TryGetValue(name, out var values);
        if (values is null) return true;
        if (values.Count != 1)
        {
            problems.Add(new ZarnProblem(name, "expected one value of " + expected));
            return false;
        }
        if (read(values[0], out value)) return true;
        problems.Add(new ZarnProblem(name, "expected " + expected));
        return false;
    }

    /// <summary>Reads a list query parameter: one value per repetition of the key.</summary>
    public static bool QueryList<T>(Dictionary<string, List<string>> query, string name, List<ZarnProblem> problems,
        string expected, ZarnTextReader<T> read, out List<T> value, out bool present)
    {
        value = new List<T>();
        present = query.TryGetValue(name, out var values);
        if (values is null) return true;
        bool ok = true;
        for (int i = 0; i < values.Count; i++)
        {
            if (read(values[i], out var v)) value.Add(v);
            else
            {
                problems.Add(new ZarnProblem(Item(name, i), "expected " + expected));
                ok = false;
            }
        }
        return ok;
    }

    /// <summary>A query parameter of a type no query string carries (a map or a model): refused when sent.</summary>
    public static bool QueryUnreadable(Dictionary<string, List<string>> query, string name, List<ZarnProblem> problems,
        string type)
    {
        if (!query.ContainsKey(name)) return true;
        problems.Add(new ZarnProblem(name, type + " cannot be read from a query string"));
        return false;
    }

    /// <summary>The parameters of a raw query string ("?a=1&amp;b=2"), each key with its values in order.
    /// Keys are compared as written, since the contract's names are (ASP.NET Core's own query collection
    /// ignores case); "+" is a space, and each key and value is percent-decoded once.</summary>
    public static Dictionary<string, List<string>> ParseQuery(string? query)
    {
        var found = new Dictionary<string, List<string>>(StringComparer.Ordinal);
        if (string.IsNullOrEmpty(query)) return found;
        foreach (var pair in query.Substring(query[0] == '?' ? 1 : 0).Split('&'))
        {
            if (pair.Length == 0) continue;
            int eq = pair.IndexOf('=');
            var key = QueryDecode(eq < 0 ? pair : pair.Substring(0, eq));
            var value = eq < 0 ? "" : QueryDecode(pair.Substring(eq + 1));
            List<string>? values;
            if (!found.TryGetValue(key, out values))
            {
                values = new List<string>();
                found[key] = values;
            }
            values.Add(value);
        }
        return found;
    }

    private static string QueryDecode(string text) => Uri.UnescapeDataString(text.Replace('+', ' '));

    /// <summary>Segment of the path of a raw request target (origin or absolute form), percent-decoded
    /// once, when it agrees with routing's value of it (decoded but for "%2F"); else that value.</summary>
    public static string DecodeSegment(string? rawTarget, string? pathBase, int segment, string routed)
    {
        var raw = rawTarget;
        if (string.IsNullOrEmpty(raw)) return routed;
        int end = raw.IndexOfAny(new[] { '?', '#' });
        if (end >= 0) raw = raw.Substring(0, end);
        if (!raw.StartsWith("/", StringComparison.Ordinal))
        {
            // The absolute form: scheme://authority/path.
            int scheme = raw.IndexOf("://", StringComparison.Ordinal);
            int slash = scheme < 0 ? -1 : raw.IndexOf('/', scheme + 3);
            if (slash < 0) return routed;
            raw = raw.Substring(slash);
        }
        if (!string.IsNullOrEmpty(pathBase)) segment += pathBase.Split('/').Length - 1;
        var parts = raw.Split('/');
        if (segment <= 0 || segment >= parts.Length) return routed;
        var part = parts[segment];
        var asRouted = Uri.UnescapeDataString(part.Replace("%2F", "%252F").Replace("%2f", "%252f"));
        return asRouted == routed ? Uri.UnescapeDataString(part) : routed;
    }

    private static bool Digits(string text, int start, int count, out int value)
    {
        value = 0;
        for (int i = start; i < start + count; i++)
        {
            char c = text[i];
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        return true;
    }

    // ---- requests -------------------------------------------------------------

    /// <summary>Tells that the request's body is declared as JSON (application/json, any parameters).</summary>
    public static bool IsJson(HttpRequest request) =>
        Microsoft.Net.Http.Headers.MediaTypeHeaderValue.TryParse(request.ContentType, out var media) &&
        media.MediaType.Equals("application/json", StringComparison.OrdinalIgnoreCase);

    /// <summary>Parses the body as one JSON value; null, with a problem for the whole body, when it is not one.</summary>
    public static async Task<JsonDocument?> Body(HttpRequest request, List<ZarnProblem> problems)
    {
        try
        {
            return await JsonDocument.ParseAsync(request.Body, default, request.HttpContext.RequestAborted);
        }
        catch (JsonException)
        {
            problems.Add(new ZarnProblem("", "expected one JSON value"));
            return null;
        }
    }

    /// <summary>The path parameter that fills segment (counted from the path's leading "/") of the
    /// request, percent-decoded exactly once. Routing keeps "%2F" encoded in its values, so the segment
    /// is read from the raw request target; routing's value stands when the two do not agree (a
    /// normalized target) or the server gives no raw target.</summary>
    public static string PathParam(HttpContext context, int segment, string routed) =>
        DecodeSegment(context.Features.Get<IHttpRequestFeature>()?.RawTarget, context.Request.PathBase.Value, segment,
            routed);
}
