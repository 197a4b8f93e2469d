// Tokenises contracts with the extension's TextMate grammar, through the
// same engine VS Code uses (vscode-textmate with the Oniguruma wasm), and
// checks the scopes that matter: a table of lines, then every contract
// under tests/fixtures and the scaffold.
'use strict';

const fs = require('fs');
const path = require('path');
const modules = process.env.ZARN_VSCODE_MODULES || path.join(__dirname, '..', 'node_modules');
const vsctm = require(path.join(modules, 'vscode-textmate'));
const oniguruma = require(path.join(modules, 'vscode-oniguruma'));

const here = __dirname;
const repo = path.resolve(here, '..', '..', '..');

async function grammar() {
  const wasm = fs.readFileSync(path.join(modules, 'vscode-oniguruma', 'release', 'onig.wasm')).buffer;
  await oniguruma.loadWASM(wasm);
  const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (s) => new oniguruma.OnigString(s),
    }),
    loadGrammar: async (scope) => {
      if (scope !== 'source.zarn') return null;
      const file = path.join(here, '..', 'syntaxes', 'zarn.tmLanguage.json');
      return vsctm.parseRawGrammar(fs.readFileSync(file, 'utf8'), file);
    },
  });
  return registry.loadGrammar('source.zarn');
}

// tokens gives, per line, [text, innermost scope] pairs.
function tokenize(g, text) {
  let stack = vsctm.INITIAL;
  return text.split('\n').map((line) => {
    const r = g.tokenizeLine(line, stack);
    stack = r.ruleStack;
    return r.tokens.map((t) => [line.slice(t.startIndex, t.endIndex), t.scopes[t.scopes.length - 1]]);
  });
}

function scopeOf(tokens, text) {
  for (const [t, s] of tokens) if (t.trim() === text) return s;
  return '(no token "' + text + '")';
}

const cases = [
  ['model Admin extends User {', 'model', 'keyword.declaration.model.zarn'],
  ['model Admin extends User {', 'Admin', 'entity.name.type.model.zarn'],
  ['model Admin extends User {', 'extends', 'storage.modifier.extends.zarn'],
  ['model Admin extends User {', 'User', 'entity.other.inherited-class.zarn'],
  ['enum Role {', 'Role', 'entity.name.type.enum.zarn'],
  ['module Users {', 'Users', 'entity.name.namespace.module.zarn'],
  ['  action GetById {', 'GetById', 'entity.name.function.action.zarn'],
  ['  role?: Role @default(user) // who', 'role', 'variable.other.property.zarn'],
  ['  role?: Role @default(user) // who', '?', 'keyword.operator.optional.zarn'],
  ['  role?: Role @default(user) // who', 'Role', 'entity.name.type.zarn'],
  ['  role?: Role @default(user) // who', 'default', 'storage.type.annotation.default.zarn'],
  ['  role?: Role @default(user) // who', '// who', 'comment.line.double-slash.zarn'],
  ['  tags: List<string>', 'List', 'support.type.builtin.zarn'],
  ['  tags: List<string>', 'string', 'support.type.primitive.zarn'],
  ['  n: int @default(-3)', '-3', 'constant.numeric.zarn'],
  ['  ok: bool @default(true)', 'true', 'constant.language.boolean.zarn'],
  ['    method:      DELETE', 'method', 'keyword.other.key.zarn'],
  ['    method:      DELETE', 'DELETE', 'constant.language.http-method.zarn'],
  ['    path:        /users/:id', '/users/:id', 'string.unquoted.path.zarn'],
  ['  description: "a // not a comment"', 'a // not a comment', 'string.quoted.double.zarn'],
  ['import @models/user', 'models', 'entity.name.namespace.alias.zarn'],
  ['import @models/user', '/user', 'string.unquoted.path.zarn'],
  ['import "./models/user.zarn"', './models/user.zarn', 'string.quoted.double.zarn'],
];

function fixtureFiles() {
  const out = [];
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.name.endsWith('.zarn')) out.push(p);
    }
  };
  walk(path.join(repo, 'tests', 'fixtures'));
  walk(path.join(repo, 'src', 'cli', 'scaffold'));
  return out;
}

(async () => {
  const g = await grammar();
  const failures = [];
  for (const [line, text, want] of cases) {
    const got = scopeOf(tokenize(g, line)[0], text);
    if (got !== want) failures.push(`${JSON.stringify(line)}: ${JSON.stringify(text)} is ${got}, want ${want}`);
  }
  // Every fixture: comments, declared names and string literals are
  // scoped so, whatever is around them.
  let files = 0;
  for (const file of fixtureFiles()) {
    files++;
    const lines = fs.readFileSync(file, 'utf8').split('\n');
    const toks = tokenize(g, lines.join('\n'));
    lines.forEach((line, i) => {
      const where = `${path.relative(repo, file)}:${i + 1}`;
      let m = /^\s*(\/\/.*)$/.exec(line);
      if (m && scopeOf(toks[i], m[1].trim()) !== 'comment.line.double-slash.zarn')
        failures.push(`${where}: the comment is ${scopeOf(toks[i], m[1].trim())}`);
      m = /^\s*model\s+([A-Za-z_]\w*)/.exec(line);
      if (m && scopeOf(toks[i], m[1]) !== 'entity.name.type.model.zarn')
        failures.push(`${where}: model ${m[1]} is ${scopeOf(toks[i], m[1])}`);
      m = /^\s*description:\s*"([^"]*)"\s*$/.exec(line);
      if (m && m[1].trim() && scopeOf(toks[i], m[1].trim()) !== 'string.quoted.double.zarn')
        failures.push(`${where}: the description is ${scopeOf(toks[i], m[1].trim())}`);
    });
  }
  if (files < 15) failures.push(`only ${files} fixture files found`);
  for (const f of failures) console.log('FAIL ' + f);
  console.log(`grammar: ${cases.length} cases, ${files} files, ${failures.length} failure(s)`);
  process.exit(failures.length ? 1 : 0);
})();
