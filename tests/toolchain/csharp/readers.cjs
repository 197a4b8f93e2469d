// Writes a C# program that runs the text readers of a generated tree's
// Runtime/ZarnRead.cs (dates, date-times, uuids, raw query strings and path
// segments) on the cases of the shared request vectors, and says which
// answer differs from the one the table gives. The compiler cannot see these
// rules; Mono runs the program, so the section it takes must stay within
// what Mono's class library has (a DateOnly of its own stands in).
//
// Usage: node readers.cjs <ZarnRead.cs> <vectors.json> > Readers.cs
'use strict';
const fs = require('fs');

const [source, vectorsFile] = process.argv.slice(2);
const text = fs.readFileSync(source, 'utf8');
const start = text.indexOf('    // ---- text: query strings, query values and path segments');
const end = text.indexOf('    // ---- requests');
if (start < 0 || end < start) {
  console.error(`readers: no text section in ${source}`);
  process.exit(2);
}
const section = text.slice(start, end)
  .replace(/char\.IsAsciiHexDigit\(/g, 'Uri.IsHexDigit(')
  .replace(/string\?/g, 'string')
  .replace(/List<string>\?/g, 'List<string>')
  .replace(/default!/g, 'default');

const lit = (s) => JSON.stringify(s);
const cases = [];  // [kind, text, accept, want]
const vectors = JSON.parse(fs.readFileSync(vectorsFile, 'utf8')).vectors;
const bodyKinds = { d: 'date', t: 'datetime', u: 'uuid' };
const queryKinds = { n: 'int', x: 'float', b: 'bool', d: 'date', t: 'datetime', u: 'uuid', s: 'string' };
for (const v of vectors) {
  if (v.path === '/probe/echo' && v.with && !v.without && !v.rawFields) {
    const keys = Object.keys(v.with);
    if (keys.length === 1 && bodyKinds[keys[0]] && typeof v.with[keys[0]] === 'string') {
      cases.push([bodyKinds[keys[0]], v.with[keys[0]], v.status < 400, null, v.name]);
    }
  }
  // A query: each parameter of a known type, read from the raw query
  // string; refused when the row names it among the problems.
  const q = /^\/probe\/inspect\?(.*)$/.exec(v.path);
  if (q) {
    const keys = new Set(q[1].split('&').filter((p) => p !== '')
      .map((p) => decodeURIComponent(p.split('=')[0].replace(/\+/g, ' '))));
    for (const key of keys) {
      if (!queryKinds[key]) continue;
      const accept = v.status < 400 || !(v.details ?? []).includes(key);
      const want = typeof v.expect?.[key] === 'string' && queryKinds[key] === 'string' ? v.expect[key] : null;
      cases.push([`query ${queryKinds[key]}`, `${q[1]}\u0000${key}`, accept, want, v.name]);
    }
  }
  if (Array.isArray(v.equals) && /^\/(api\/echo|orgs)\//.test(v.path)) {
    const segments = v.path.split('/');
    const first = v.path.startsWith('/orgs/') ? 2 : 3;
    v.equals.forEach((want, i) => {
      // Routing's value: decoded, but for %2F.
      const routed = decodeURIComponent(segments[first + i].replace(/%2F/gi, (m) => encodeURIComponent(m)));
      cases.push(['segment', `${v.path}\u0000${first + i}\u0000${routed}`, true, want, v.name]);
    });
  }
}
// Beyond the table: keys are the contract's, in its case, and "+" is a space.
cases.push(['query int', 'N=2\u0000n', false, null, 'query: N is not n']);
cases.push(['query int', 'n=1&N=2\u0000n', true, null, 'query: n=1&N=2 holds one n']);
cases.push(['query string', 's=a+b%2B\u0000s', true, 'a b+', 'query: + is a space, %2B a +']);
if (cases.length === 0) {
  console.error('readers: no cases in the vectors');
  process.exit(2);
}

process.stdout.write(`using System;
using System.Collections.Generic;
using System.Globalization;

public sealed class ZarnProblem
{
    public ZarnProblem(string path, string message) { }
}

public delegate bool ZarnTextReader<T>(string text, out T value);

public struct DateOnly
{
    public int Year, Month, Day;
    public DateOnly(int year, int month, int day) { Year = year; Month = month; Day = day; }
}

public static class ZarnRead
{
    public const long MaxSafeInteger = 9007199254740991;

    public static string Item(string path, int index) => path + "[" + index.ToString(CultureInfo.InvariantCulture) + "]";

${section}
}

public static class Readers
{
    static int failed;

    static void Check(string name, string kind, string text, bool accept, string want)
    {
        bool got;
        string value = null;
        switch (kind)
        {
            case "int": { long x; got = ZarnRead.IntText(text, out x); break; }
            case "float": { double x; got = ZarnRead.FloatText(text, out x); break; }
            case "bool": { bool x; got = ZarnRead.BoolText(text, out x); break; }
            case "string": { string x; got = ZarnRead.StrText(text, out x); break; }
            case "date": { DateOnly x; got = ZarnRead.DateText(text, out x); break; }
            case "datetime": { DateTimeOffset x; got = ZarnRead.InstantText(text, out x); break; }
            case "uuid": { string x; got = ZarnRead.UuidText(text, out x); break; }
            case "query int": got = Query<long>(text, ZarnRead.IntText, out value); break;
            case "query float": got = Query<double>(text, ZarnRead.FloatText, out value); break;
            case "query bool": got = Query<bool>(text, ZarnRead.BoolText, out value); break;
            case "query date": got = Query<DateOnly>(text, ZarnRead.DateText, out value); break;
            case "query datetime": got = Query<DateTimeOffset>(text, ZarnRead.InstantText, out value); break;
            case "query uuid": got = Query<string>(text, ZarnRead.UuidText, out value); break;
            case "query string": got = Query<string>(text, ZarnRead.StrText, out value); break;
            default:
            {
                var p = text.Split('\\0');
                value = ZarnRead.DecodeSegment(p[0], "", int.Parse(p[1], CultureInfo.InvariantCulture), p[2]);
                got = true;
                break;
            }
        }
        if (got != accept || (want != null && value != want))
        {
            failed++;
            Console.WriteLine("FAIL  " + name + ": " + kind + (want != null ? " gave " + value + ", want " + want : accept ? " refused" : " accepted"));
        }
    }

    // Query reads parameter key of a raw query string ("raw\\0key").
    static bool Query<T>(string text, ZarnTextReader<T> read, out string value)
    {
        var p = text.Split('\\0');
        T typed;
        bool present;
        bool ok = ZarnRead.Query<T>(ZarnRead.ParseQuery("?" + p[0]), p[1], new List<ZarnProblem>(), "it", read, out typed,
            out present);
        value = typed == null ? null : typed.ToString();
        return ok && present;
    }

    public static int Main()
    {
${cases.map(([kind, t, accept, want, name]) => `        Check(${lit(name)}, ${lit(kind)}, ${lit(t)}, ${accept}, ${want === null ? 'null' : lit(want)});`).join('\n')}
        Console.WriteLine(${cases.length} + " cases, " + failed + " failed");
        return failed == 0 ? 0 : 1;
    }
}
`);
