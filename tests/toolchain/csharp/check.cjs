// Parses every .cs file of a generated C# tree with tree-sitter's C# grammar
// and checks what the C# compiler (run.sh compiles every tree) does not see,
// since it compiles whatever routes and names the tree gives it:
//
//   routes     no route template starts with "/" or "~" (it would drop the
//              controller's prefix) or keeps a ":param"; every {param} of a
//              controller route plus action template is a parameter of the
//              action, and every [FromRoute] parameter is in the route
//   wire       a model's record and the records it extends put each field
//              of the model (inherited ones too) on the wire once, under
//              the contract's field name (JsonPropertyName, or the
//              camel-case policy's spelling of the property), and nothing
//              else; an optional one is nullable and not written as null
//   enums      every enum has a JsonConverter that names each contract value
//   names      no model or enum takes a name the implicit usings bring in
//              (the compiler only complains where one is used)
//   middleware every action runs exactly the hooks its contract action
//              names, in order, through the ZarnMiddleware filter, and every
//              middleware name has its hook interface in ZarnMiddlewareHooks
//              (the list MapZarn checks at start-up)
//   reads      no parameter is bound from the body or the query (the
//              generated readers read them); an action with an input checks
//              the media type and reads the body with a generated reader, one
//              with a query reads it with one, and a route parameter that
//              fills a whole path segment is decoded from the raw target
//
// A model's or enum's C# type need not be spelt as the contract spells it
// (account -> Account, a second one Account2): its file is found among the
// types whose names match the contract's ignoring case, "_" and a trailing
// number.
//
// Usage: node check.cjs <generated-dir> <contract-ast.json>
'use strict';
const fs = require('fs');
const path = require('path');
const { Parser, Language } = require('web-tree-sitter');

// Type names that would be ambiguous with, or hide, the ones the generated
// files use through the implicit usings.
const FRAMEWORK_TYPES = new Set([
  'Task', 'List', 'Dictionary', 'Exception', 'Type', 'DateOnly', 'DateTimeOffset', 'JsonConverter',
  'JsonPropertyName', 'JsonIgnore', 'JsonException', 'System', 'File', 'Path', 'Directory', 'TaskStatus',
  'Action', 'Func', 'Guid', 'DateTime', 'String', 'Object', 'Timer', 'Thread', 'Monitor', 'Stream',
]);
const HTTP_ATTRS = new Set(['HttpGet', 'HttpPost', 'HttpPut', 'HttpPatch', 'HttpDelete']);

function walk(node, visit) {
  visit(node);
  for (let i = 0; i < node.childCount; i++) walk(node.child(i), visit);
}

function findAll(node, type) {
  const out = [];
  walk(node, (n) => { if (n.type === type) out.push(n); });
  return out;
}

// stringValue reads a regular string literal, undoing the escapes the
// generator writes.
function stringValue(node) {
  if (!node || node.type !== 'string_literal') return null;
  return literalText(node.text);
}

// literalText undoes the quotes and escapes of a regular string literal's
// source text.
function literalText(text) {
  const body = text.slice(1, -1);
  return body.replace(/\\(u[0-9a-fA-F]{4}|.)/g, (_, e) => {
    if (e[0] === 'u' && e.length === 5) return String.fromCharCode(parseInt(e.slice(1), 16));
    return { n: '\n', r: '\r', t: '\t', '0': '\0' }[e] ?? e;
  });
}

function attrName(attr) {
  return attr.childForFieldName('name')?.text ?? '';
}

// attributes of a declaration node: [{name, args: [argument nodes]}]
function attributesOf(decl) {
  const out = [];
  for (let i = 0; i < decl.childCount; i++) {
    const list = decl.child(i);
    if (list.type !== 'attribute_list') continue;
    const target = list.children.find((c) => c.type === 'attribute_target_specifier')?.text ?? '';
    for (const a of list.children.filter((c) => c.type === 'attribute')) {
      const argList = a.children.find((c) => c.type === 'attribute_argument_list');
      const args = argList ? argList.children.filter((c) => c.type === 'attribute_argument') : [];
      out.push({ name: attrName(a), target, args, node: a });
    }
  }
  return out;
}

function firstStringArg(attr) {
  for (const arg of attr.args) {
    const lit = arg.namedChildren.find((c) => c.type === 'string_literal');
    if (lit) return stringValue(lit);
  }
  return null;
}

function namedStringArg(attr, name) {
  // `Name = "x"` parses as an assignment inside the argument.
  for (const arg of attr.args) {
    const asg = arg.namedChildren.find((c) => c.type === 'assignment_expression');
    if (asg && asg.childForFieldName('left')?.text === name) return stringValue(asg.childForFieldName('right'));
  }
  return null;
}

// routeParams lists the {names} of a route template ({{ and }} are literal).
function routeParams(template) {
  const names = [];
  const re = /\{\{|\}\}|\{([^{}:=?*]+)[^{}]*\}/g;
  let m;
  while ((m = re.exec(template)) !== null) if (m[1]) names.push(m[1]);
  return names;
}

// System.Text.Json's camel-case policy.
function camel(name) {
  if (!name || !(name[0] >= 'A' && name[0] <= 'Z')) return name;
  const c = name.split('');
  const upper = (ch) => ch >= 'A' && ch <= 'Z';
  for (let i = 0; i < c.length; i++) {
    if (i === 1 && !upper(c[i])) break;
    const hasNext = i + 1 < c.length;
    if (i > 0 && hasNext && !upper(c[i + 1])) {
      if (c[i + 1] === ' ') c[i] = c[i].toLowerCase();
      break;
    }
    c[i] = c[i].toLowerCase();
  }
  return c.join('');
}

function listCs(dir) {
  const out = [];
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) out.push(...listCs(p));
    else if (e.name.endsWith('.cs')) out.push(p);
  }
  return out.sort();
}

async function main() {
  const [dir, astFile] = process.argv.slice(2);
  const contract = JSON.parse(fs.readFileSync(astFile, 'utf8'));
  await Parser.init();
  const lang = await Language.load(require.resolve('tree-sitter-c-sharp/tree-sitter-c_sharp.wasm'));
  const parser = new Parser();
  parser.setLanguage(lang);

  const failures = [];
  const fail = (rule, file, msg) => failures.push(`${rule}: ${path.relative(dir, file)}: ${msg}`);

  const files = listCs(dir).map((file) => {
    const text = fs.readFileSync(file, 'utf8');
    return { file, text, tree: parser.parse(text) };
  });
  if (files.length === 0) failures.push(`routes: no .cs files under ${dir}`);

  // What every file declares.
  const classes = [];
  for (const { file, tree } of files) {
    for (const c of findAll(tree.rootNode, 'class_declaration')) classes.push({ file, node: c });
  }

  // routes, per controller
  for (const { file, node } of classes) {
    const classRoute = attributesOf(node).find((a) => a.name === 'Route');
    const prefix = classRoute ? firstStringArg(classRoute) ?? '' : '';
    if (classRoute && /^[/~]/.test(prefix)) fail('routes', file, `controller route ${JSON.stringify(prefix)} is absolute`);
    // A contract parameter left as ":name" is literal text to the router.
    if (/:[A-Za-z_]/.test(prefix)) fail('routes', file, `controller route ${JSON.stringify(prefix)} keeps a :parameter`);
    for (const m of findAll(node, 'method_declaration')) {
      const name = m.childForFieldName('name').text;
      const http = attributesOf(m).filter((a) => HTTP_ATTRS.has(a.name) || a.name === 'Route');
      if (http.length === 0) continue;
      const template = firstStringArg(http[0]) ?? '';
      if (/^[/~]/.test(template)) fail('routes', file, `${name}: template ${JSON.stringify(template)} is absolute and drops the controller's route`);
      if (/:[A-Za-z_]/.test(template)) fail('routes', file, `${name}: template ${JSON.stringify(template)} keeps a :parameter`);
      const route = [prefix, template].filter((s) => s !== '').join('/');
      const bound = new Map();  // route name (lower case) -> parameter
      for (const p of findAll(m.childForFieldName('parameters'), 'parameter')) {
        const from = attributesOf(p).find((a) => a.name === 'FromRoute');
        if (!from) continue;
        const pname = p.childForFieldName('name').text;
        bound.set((namedStringArg(from, 'Name') ?? pname).toLowerCase(), pname);
      }
      const wanted = routeParams(route);
      for (const r of wanted) {
        if (!bound.has(r.toLowerCase())) fail('routes', file, `${name}: route ${JSON.stringify(route)} has {${r}} but no parameter receives it`);
      }
      for (const [r, pname] of bound) {
        if (!wanted.some((w) => w.toLowerCase() === r)) fail('routes', file, `${name}: [FromRoute] ${pname} is not in route ${JSON.stringify(route)}`);
      }
    }
  }

  // names: no model or enum is named like a framework type
  const modelTypes = [];  // {file, kind, name, node}
  for (const { file, tree } of files) {
    if (path.basename(path.dirname(file)) !== 'Models') continue;
    for (const kind of ['record_declaration', 'enum_declaration', 'class_declaration']) {
      for (const t of findAll(tree.rootNode, kind)) {
        const tname = t.childForFieldName('name').text;
        if (FRAMEWORK_TYPES.has(tname)) fail('names', file, `type ${tname} is ambiguous with or hides a framework type`);
        modelTypes.push({ file, kind, name: tname, node: t });
      }
    }
  }
  // The C# types that may stand for a contract name.
  const norm = (n) => n.toLowerCase().replace(/_/g, '').replace(/[0-9]+$/, '');
  const candidates = (kind, name) => modelTypes.filter((t) => t.kind === kind && norm(t.name) === norm(name));
  // firstFit runs check on each candidate and keeps the problems of the
  // first when none is free of them.
  const firstFit = (found, check) => {
    let first = null;
    for (const t of found) {
      const problems = [];
      check(t, (rule, msg) => problems.push(`${rule}: ${path.relative(dir, t.file)}: ${msg}`));
      if (problems.length === 0) return;
      first = first ?? problems;
    }
    failures.push(...first);
  };

  // wire: a model's record, with the record it extends, has one property
  // per field of the model, its parent's included (a field the model
  // declares again takes the parent's place), each on the wire under the
  // contract's name and none twice; an optional one is nullable and is not
  // written as null.
  const modelsByName = new Map((contract.models ?? []).map((m) => [m.name, m]));
  const effectiveFields = (model, depth = 0) => {
    const parent = depth < 64 && model.extends ? modelsByName.get(model.extends) : null;
    const out = parent ? effectiveFields(parent, depth + 1).slice() : [];
    for (const f of model.fields ?? []) {
      const i = out.findIndex((g) => g.name === f.name);
      if (i >= 0) out[i] = f;
      else out.push(f);
    }
    return out;
  };
  const readerMethods = files.filter(({ file }) => path.basename(file) === 'ZarnReaders.cs')
    .flatMap(({ tree }) => findAll(tree.rootNode, 'method_declaration'));
  const recordsByName = new Map(modelTypes.filter((t) => t.kind === 'record_declaration').map((t) => [t.name, t]));
  // properties lists what a record puts on the wire: its base record's
  // properties, then each parameter not named like one of them.
  const properties = (rec, depth = 0) => {
    const baseName = rec.children.find((c) => c.type === 'base_list')?.namedChildren[0]?.text.replace(/\(.*$/s, '');
    const base = depth < 64 && baseName ? recordsByName.get(baseName) : null;
    const out = base ? properties(base.node, depth + 1) : [];
    const plist = rec.children.find((c) => c.type === 'parameter_list');
    for (const p of plist ? plist.namedChildren.filter((c) => c.type === 'parameter') : []) {
      const name = p.childForFieldName('name').text;
      if (out.some((q) => q.name === name)) continue;
      const attrs = attributesOf(p);
      const attr = attrs.find((a) => a.name === 'JsonPropertyName');
      out.push({
        name,
        wire: attr ? firstStringArg(attr) : camel(name),
        type: p.childForFieldName('type')?.text ?? '',
        skipsNull: attrs.some((a) => a.name === 'JsonIgnore'),
      });
    }
    return out;
  };
  for (const model of contract.models ?? []) {
    const found = candidates('record_declaration', model.name);
    if (found.length === 0) { failures.push(`wire: no record under Models/ for model ${model.name}`); continue; }
    firstFit(found, ({ node: rec }, problem) => {
      const props = properties(rec);
      const fields = effectiveFields(model);
      for (const field of fields) {
        const onWire = props.filter((p) => p.wire === field.name);
        if (onWire.length === 0) { problem('wire', `${model.name}: no property goes on the wire as ${JSON.stringify(field.name)}`); continue; }
        if (onWire.length > 1) problem('wire', `${model.name}: ${onWire.map((p) => p.name).join(', ')} all go on the wire as ${JSON.stringify(field.name)}`);
        const p = onWire[0];
        if (field.optional && !(p.skipsNull && p.type.endsWith('?'))) {
          problem('wire', `${model.name}.${p.name} is optional but would be written as null or cannot be absent`);
        }
      }
      for (const p of props) {
        if (!fields.some((f) => f.name === p.wire)) problem('wire', `${model.name}.${p.name} goes on the wire as ${JSON.stringify(p.wire)}, which the contract does not name`);
      }
      // Its reader looks each field up once, under the same names.
      const readerName = `Read${rec.childForFieldName('name').text}`;
      const reader = readerMethods.find((m) => m.childForFieldName('name').text === readerName);
      if (!reader) { problem('wire', `${model.name}: no ZarnReaders.${readerName}`); return; }
      const looked = findAll(reader, 'invocation_expression')
        .filter((c) => /\.TryGetProperty$/.test(c.childForFieldName('function')?.text ?? ''))
        .map((c) => stringValue(findAll(c, 'string_literal')[0]));
      const want = fields.map((f) => f.name);
      if (JSON.stringify(looked.slice().sort()) !== JSON.stringify(want.slice().sort())) {
        problem('wire', `${model.name}: ${readerName} reads ${JSON.stringify(looked)}, the contract's fields are ${JSON.stringify(want)}`);
      }
    });
  }

  // enums: a converter that names every contract value
  for (const en of contract.enums ?? []) {
    const found = candidates('enum_declaration', en.name);
    if (found.length === 0) { failures.push(`enums: no enum under Models/ for enum ${en.name}`); continue; }
    firstFit(found, ({ node: decl }, problem) => {
      const conv = attributesOf(decl).find((a) => a.name === 'JsonConverter');
      const convName = conv?.node.text.match(/typeof\(\s*([\w.]+)\s*\)/)?.[1];
      const convClass = classes.find(({ node }) => node.childForFieldName('name').text === convName);
      if (!convClass || convName === 'JsonStringEnumConverter') {
        problem('enums', `enum ${en.name} has no converter of its own`);
        return;
      }
      const strings = new Set(findAll(convClass.node, 'string_literal').map(stringValue));
      for (const v of en.values ?? []) {
        if (!strings.has(v)) problem('enums', `the converter of ${en.name} does not know the value ${JSON.stringify(v)}`);
      }
      // Each value reads as one member, which writes the same value back,
      // and the request readers read it as that member too.
      const lit = '("(?:[^"\\\\]|\\\\.)*")';
      const sections = (node) => findAll(node, 'switch_section').map((n) => n.text);
      const mapOf = (node, re, valueFirst) => {
        const m = new Map();
        for (const t of sections(node)) {
          const hit = t.match(re);
          if (hit) m.set(valueFirst ? literalText(hit[1]) : hit[1], valueFirst ? hit[2] : literalText(hit[2]));
        }
        return m;
      };
      const reads = mapOf(convClass.node, new RegExp(`^case\\s+${lit}\\s*:\\s*return\\s+(?:[\\w.:]+\\.)?(\\w+)\\s*;`, 's'), true);
      const writes = mapOf(convClass.node, new RegExp(`^case\\s+(?:[\\w.:]+\\.)?(\\w+)\\s*:\\s*writer\\.WriteStringValue\\(${lit}\\)`, 's'), false);
      const typeName = decl.childForFieldName('name').text;
      const textReader = readerMethods.find((m) => m.childForFieldName('name').text === `Text${typeName}`);
      const texts = textReader
        ? mapOf(textReader, new RegExp(`^case\\s+${lit}\\s*:\\s*value\\s*=\\s*(?:[\\w.:]+\\.)?(\\w+)\\s*;`, 's'), true)
        : null;
      const members = new Set();
      for (const v of en.values ?? []) {
        const member = reads.get(v);
        if (member === undefined) { problem('enums', `${en.name}: the converter reads no member from ${JSON.stringify(v)}`); continue; }
        if (members.has(member)) problem('enums', `${en.name}: two values read as ${member}`);
        members.add(member);
        if (writes.get(member) !== v) problem('enums', `${en.name}: ${member} is read from ${JSON.stringify(v)} but written as ${JSON.stringify(writes.get(member))}`);
        if (texts && texts.get(v) !== member) problem('enums', `${en.name}: the request readers read ${JSON.stringify(v)} as ${texts.get(v)}, the converter as ${member}`);
      }
    });
  }

  // middleware: the hooks of each action, as its contract action names them
  const hooksFile = files.find(({ file }) => path.basename(file) === 'ZarnMiddlewareHooks.cs');
  const hookOf = new Map();  // middleware name -> interface
  if (hooksFile) {
    for (const t of findAll(hooksFile.tree.rootNode, 'tuple_expression')) {
      const name = stringValue(findAll(t, 'string_literal')[0]);
      const type = findAll(t, 'typeof_expression')[0]?.namedChildren.at(-1)?.text.split('.').at(-1);
      if (name !== null && type) hookOf.set(name, type);
    }
  }
  const interfaces = new Set();
  for (const { tree } of files) {
    for (const i of findAll(tree.rootNode, 'interface_declaration')) {
      const bases = i.children.find((c) => c.type === 'base_list')?.text ?? '';
      if (/\bIZarnMiddleware\b/.test(bases)) interfaces.add(i.childForFieldName('name').text);
    }
  }
  const capital = (n) => (n && n[0] >= 'a' && n[0] <= 'z' ? n[0].toUpperCase() + n.slice(1) : n);
  for (const mod of contract.modules ?? []) {
    for (const a of mod.actions ?? []) {
      for (const mw of a.middleware ?? []) {
        if (!hookOf.has(mw)) failures.push(`middleware: ${mod.name}.${a.name} names ${mw}, which ZarnMiddlewareHooks does not list`);
        else if (!interfaces.has(hookOf.get(mw))) failures.push(`middleware: no hook interface ${hookOf.get(mw)} (an IZarnMiddleware) for ${mw}`);
      }
    }
    const ctl = classes.find(({ file, node }) => path.basename(path.dirname(file)) === 'Controllers' &&
      node.childForFieldName('name').text === capital(mod.name) + 'Controller');
    if (!ctl) continue;  // not a selected module
    const methods = findAll(ctl.node, 'method_declaration')
      .filter((m) => attributesOf(m).some((x) => HTTP_ATTRS.has(x.name)));
    if (methods.length !== (mod.actions ?? []).length) {
      fail('middleware', ctl.file, `${methods.length} actions for the ${(mod.actions ?? []).length} of module ${mod.name}`);
      continue;
    }
    (mod.actions ?? []).forEach((a, i) => {
      const m = methods[i];
      const name = m.childForFieldName('name').text;
      const filters = attributesOf(m).filter((x) => x.name.split('.').at(-1) === 'ZarnMiddleware');
      const ran = filters.flatMap((f) => findAll(f.node, 'typeof_expression')
        .map((t) => t.namedChildren.at(-1).text.split('.').at(-1)));
      const wanted = (a.middleware ?? []).map((mw) => hookOf.get(mw) ?? `<${mw}>`);
      if (filters.length > 1 || ran.join(',') !== wanted.join(',')) {
        fail('middleware', ctl.file, `${name} runs [${ran.join(', ')}], the contract names [${(a.middleware ?? []).join(', ')}]`);
      }
    });
  }

  // reads: requests reach the services only through the generated readers
  for (const { file, node } of classes) {
    if (path.basename(path.dirname(file)) !== 'Controllers') continue;
    const mod = (contract.modules ?? []).find((x) => capital(x.name) + 'Controller' === node.childForFieldName('name').text);
    const classRoute = attributesOf(node).find((a) => a.name === 'Route');
    const prefix = classRoute ? firstStringArg(classRoute) ?? '' : '';
    const methods = findAll(node, 'method_declaration').filter((m) => attributesOf(m).some((x) => HTTP_ATTRS.has(x.name)));
    methods.forEach((m, i) => {
      const name = m.childForFieldName('name').text;
      const body = m.childForFieldName('body')?.text ?? '';
      const template = firstStringArg(attributesOf(m).find((x) => HTTP_ATTRS.has(x.name))) ?? '';
      const whole = new Set([prefix, template].join('/').split('/')
        .filter((seg) => /^\{[^{}]+\}$/.test(seg)).map((seg) => seg.slice(1, -1).toLowerCase()));
      for (const p of findAll(m.childForFieldName('parameters'), 'parameter')) {
        const pname = p.childForFieldName('name').text;
        const attrs = attributesOf(p);
        for (const a of attrs) {
          if (a.name === 'FromBody' || a.name === 'FromQuery') fail('reads', file, `${name}: ${pname} is bound [${a.name}], past the generated readers`);
        }
        const from = attrs.find((a) => a.name === 'FromRoute');
        if (!from) continue;
        const route = (namedStringArg(from, 'Name') ?? pname).toLowerCase();
        if (whole.has(route) && !new RegExp(`\\b${pname}\\s*=\\s*[\\w.:]*ZarnRead\\.PathParam\\(`).test(body)) {
          fail('reads', file, `${name}: route parameter ${pname} is not decoded from the raw target`);
        }
      }
      const a = mod?.actions?.[i];
      if (a?.input && !(/ZarnRead\.IsJson\((this\.)?Request\)/.test(body) && /ZarnReaders\.Read\w+\(body\.RootElement/.test(body))) {
        fail('reads', file, `${name}: the input ${a.input} is not read by its generated reader`);
      }
      if (a?.query && !/ZarnReaders\.Query\w+\([\w.:]*ZarnRead\.ParseQuery\((this\.)?Request\.QueryString\.Value\)/.test(body)) {
        fail('reads', file, `${name}: the query ${a.query} is not read by its generated reader`);
      }
    });
  }

  for (const line of failures) console.log(line);
  console.log(`${files.length} files parsed, ${failures.length} problems`);
  process.exit(failures.length === 0 ? 0 : 1);
}

main().catch((e) => { console.error(e); process.exit(2); });
