// Writes a C# program that runs the text readers of a generated tree's
// Runtime/ZarnRead.cs (dates, date-times, uuids, query values and path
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
const start = text.indexOf('    // ---- text: query values and path segments');
const end = text.indexOf('    // ---- requests');
if (start < 0 || end < start) {
  console.error(`readers: no text section in ${source}`);
  process.exit(2);
}
const section = text.slice(start, end)
  .replace(/char\.IsAsciiHexDigit\(/g, 'Uri.IsHexDigit(')
  .replace(/string\?/g, 'string');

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
  const q = /^\/probe\/inspect\?([^&=]+)=([^&]*)$/.exec(v.path);
  if (q && queryKinds[q[1]]) {
    cases.push([queryKinds[q[1]], decodeURIComponent(q[2].replace(/\+/g, ' ')), v.status < 400, null, v.name]);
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
if (cases.length === 0) {
  console.error('readers: no cases in the vectors');
  process.exit(2);
}

process.stdout.write(`using System;
using System.Globalization;

public struct DateOnly
{
    public int Year, Month, Day;
    public DateOnly(int year, int month, int day) { Year = year; Month = month; Day = day; }
}

public static class ZarnRead
{
    public const long MaxSafeInteger = 9007199254740991;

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

    public static int Main()
    {
${cases.map(([kind, t, accept, want, name]) => `        Check(${lit(name)}, ${lit(kind)}, ${lit(t)}, ${accept}, ${want === null ? 'null' : lit(want)});`).join('\n')}
        Console.WriteLine(${cases.length} + " cases, " + failed + " failed");
        return failed == 0 ? 0 : 1;
    }
}
`);
