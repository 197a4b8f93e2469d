// The conformance driver: runs the whole scenario against the server at
// ZARN_API_URL through the generated TypeScript client, and prints
// "N passed, N failed". Raw fetch is used only to look at status codes and
// bodies, and to send requests the typed client cannot express.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { api } from '../gen/client/api';

const BASE = process.env.ZARN_API_URL ?? '';
if (!BASE) {
  console.error('driver: ZARN_API_URL is not set');
  process.exit(2);
}

// Every response the client receives is recorded, so that a check can look
// at the status code and the raw body of the last call.
interface Seen {
  status: number;
  body: string;
}
let last: Seen = { status: 0, body: '' };
const realFetch = globalThis.fetch;
globalThis.fetch = async (input: any, init?: any) => {
  const res = await realFetch(input, init);
  const body = await res.clone().text();
  last = { status: res.status, body };
  return res;
};

type NewTaskInput = Parameters<typeof api.Tasks.create>[0];
type TaskOut = Awaited<ReturnType<typeof api.Tasks.create>>;
type QueryInput = NonNullable<Parameters<typeof api.Tasks.list>[0]>;

let passed = 0;
let failed = 0;

async function check(name: string, body: () => Promise<void>): Promise<void> {
  try {
    await body();
    passed++;
    console.log(`ok    ${name}`);
  } catch (err: any) {
    failed++;
    console.log(`FAIL  ${name}`);
    const text = String(err?.stack ?? err?.message ?? err);
    for (const line of text.split('\n').slice(0, 12)) console.log(`      ${line}`);
  }
}

// rejects awaits a client call that must fail with the given status and
// returns the parsed error body.
async function rejects(call: Promise<unknown>, status: number): Promise<any> {
  let error: any;
  try {
    await call;
  } catch (err) {
    error = err;
  }
  assert.ok(error, `expected the call to fail with ${status}`);
  assert.equal(error.name, 'ZarnApiError', String(error));
  assert.equal(error.status, status, `status ${error.status}, body ${error.body}`);
  return JSON.parse(error.body);
}

// raw sends a request outside the client and returns status and text.
async function raw(method: string, path: string, body?: string): Promise<Seen> {
  const res = await realFetch(BASE + path, {
    method,
    headers: body !== undefined ? { 'Content-Type': 'application/json' } : undefined,
    body,
  });
  return { status: res.status, body: await res.text() };
}

// validationFailure checks the one error shape of a rejected request and
// that none of the given submitted values comes back in it.
function validationFailure(seen: Seen, ...secrets: string[]): void {
  assert.equal(seen.status, 400, `status ${seen.status}, body ${seen.body}`);
  const body = JSON.parse(seen.body);
  assert.equal(body.error, 'Validation failed', seen.body);
  assert.ok(Array.isArray(body.details) && body.details.length > 0, `details: ${seen.body}`);
  for (const secret of secrets) {
    assert.ok(!seen.body.includes(secret), `the answer repeats the submitted value ${secret}: ${seen.body}`);
  }
}

function sameInstant(actual: unknown, expected: string, what: string): void {
  assert.equal(typeof actual, 'string', `${what} is ${JSON.stringify(actual)}`);
  const a = Date.parse(actual as string);
  assert.ok(!Number.isNaN(a), `${what} is not a date-time: ${actual}`);
  assert.equal(a, Date.parse(expected), `${what}: ${actual} is not the instant ${expected}`);
}

function taskId(n: number): string {
  return '00000000-0000-4000-8000-' + String(n).padStart(12, '0');
}

const taskKeys = ['title', 'status', 'priority', 'due_date', 'startsAt', 'tags', 'labels', 'attrs',
  'estimate', 'done_count', 'note', 'id', 'createdAt'];

function onlyContractKeys(task: object): void {
  for (const key of Object.keys(task)) {
    assert.ok(taskKeys.includes(key), `unexpected field ${key} in ${JSON.stringify(task)}`);
  }
}

// The minimal task leaves out everything that is optional or has a default.
const minimal: NewTaskInput = {
  title: 'first',
  startsAt: '2024-05-06T07:08:09Z',
  tags: [],
  labels: {},
  attrs: [],
};

const full: NewTaskInput = {
  title: 'second task',
  status: 'in_progress',
  priority: 'high',
  due_date: '2024-05-06',
  startsAt: '2024-05-06T07:08:09+02:00',
  tags: ['a', 'b'],
  labels: { colour: 'red', size: 'L' },
  attrs: [{ a: 1, b: 2 }, {}, { c: 3 }],
  estimate: 3.25,
  done_count: 2,
  note: 'bring cake',
};

// The shared request vectors (vectors.json, named by ZARN_VECTORS): one
// request each, sent raw, and what every stack must answer. See README.md
// for the keys.
interface Vector {
  name: string;
  method: string;
  path: string;
  headers?: Record<string, string>;
  raw?: string;
  with?: Record<string, unknown>;
  without?: string[];
  rawFields?: Record<string, string>;
  status: number;
  details?: string[];
  error?: string;
  secret?: string;
  expect?: Record<string, unknown>;
  equals?: unknown;
  absent?: string[];
  instant?: Record<string, string>;
  allow?: string[];
}

function vectorBody(v: Vector, base: Record<string, Record<string, unknown>>): string | undefined {
  if (v.raw !== undefined) return v.raw;
  const start = base[v.path];
  if (start === undefined) return undefined;
  const body: Record<string, unknown> = { ...start, ...(v.with ?? {}) };
  for (const key of v.without ?? []) delete body[key];
  // Numbers JSON.stringify cannot write exactly go in as their text.
  for (const key of Object.keys(v.rawFields ?? {})) body[key] = `\u0000${key}`;
  let text = JSON.stringify(body);
  for (const [key, value] of Object.entries(v.rawFields ?? {})) {
    text = text.replace(JSON.stringify(`\u0000${key}`), value);
  }
  return text;
}

async function runVector(v: Vector, base: Record<string, Record<string, unknown>>): Promise<void> {
  // fetch refuses a body on GET and HEAD: a row there reuses a path's base
  // only for its route.
  const body = v.method === 'GET' || v.method === 'HEAD' ? undefined : vectorBody(v, base);
  const headers: Record<string, string> = {};
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  Object.assign(headers, v.headers ?? {});
  const res = await realFetch(BASE + v.path, { method: v.method, headers, body });
  const text = await res.text();
  const where = `${v.method} ${v.path} ${body ?? ''} answered ${res.status} ${text}`;
  assert.equal(res.status, v.status, where);
  if (v.secret !== undefined) {
    assert.ok(!text.includes(v.secret), `the answer repeats ${v.secret}: ${where}`);
  }
  if (res.status === 204 || (v.status >= 200 && v.status < 300 && v.expect === undefined &&
      v.equals === undefined && v.instant === undefined && v.absent === undefined)) {
    return;
  }
  assert.match(res.headers.get('content-type') ?? '', /^application\/json/, `content type: ${where}`);
  const got = JSON.parse(text);
  if (v.status >= 400) {
    assert.equal(typeof got.error, 'string', `no error text: ${where}`);
    if (v.error !== undefined) assert.equal(got.error, v.error, where);
    if (v.status === 400) {
      assert.equal(got.error, 'Validation failed', where);
      assert.ok(Array.isArray(got.details) && got.details.length > 0, `details: ${where}`);
      for (const d of got.details) {
        assert.ok(d && typeof d.path === 'string' && typeof d.message === 'string',
          `a detail is not {path, message}: ${where}`);
      }
      if (v.details !== undefined) {
        const paths = [...new Set(got.details.map((d: any) => d.path as string))].sort();
        assert.deepEqual(paths, [...v.details].sort(), `detail paths: ${where}`);
      }
    }
    if (v.allow !== undefined) {
      const allow = (res.headers.get('allow') ?? '').split(',').map((m) => m.trim().toUpperCase());
      for (const m of v.allow) assert.ok(allow.includes(m), `Allow lacks ${m}: ${res.headers.get('allow')}; ${where}`);
    }
    return;
  }
  if (v.equals !== undefined) assert.deepEqual(got, v.equals, where);
  for (const [key, value] of Object.entries(v.expect ?? {})) {
    assert.deepEqual(got[key], value, `${key}: ${where}`);
  }
  for (const key of v.absent ?? []) assert.ok(!(key in got), `${key} should be absent: ${where}`);
  for (const [key, value] of Object.entries(v.instant ?? {})) sameInstant(got[key], value, key);
}

async function vectors(): Promise<void> {
  const file = process.env.ZARN_VECTORS;
  if (!file) {
    await check('the shared vectors are named by ZARN_VECTORS', async () => assert.fail('ZARN_VECTORS is not set'));
    return;
  }
  const table = JSON.parse(readFileSync(file, 'utf8'));
  for (const v of table.vectors as Vector[]) {
    await check(`vector: ${v.name}`, () => runVector(v, table.base));
  }
}

async function main(): Promise<void> {
  let first: TaskOut | undefined;
  let second: TaskOut | undefined;

  await check('create with defaults: 201, defaults filled, optional fields absent', async () => {
    first = await api.Tasks.create(minimal);
    assert.equal(last.status, 201, last.body);
    assert.equal(first.id, taskId(1));
    sameInstant(first.createdAt, '2024-01-02T03:04:05Z', 'createdAt');
    assert.equal(first.title, 'first');
    assert.equal(first.status, 'todo');
    assert.equal(first.estimate, 1.5);
    assert.equal(first.done_count, 0);
    sameInstant(first.startsAt, minimal.startsAt, 'startsAt');
    assert.deepEqual(first.tags, []);
    assert.deepEqual(first.labels, {});
    assert.deepEqual(first.attrs, []);
    for (const key of ['priority', 'due_date', 'note']) {
      assert.ok(!(key in first), `${key} should be absent, got ${JSON.stringify(first)}`);
    }
    onlyContractKeys(first);
  });

  await check('create with every field: contract names and values travel unchanged', async () => {
    second = await api.Tasks.create(full);
    assert.equal(last.status, 201, last.body);
    assert.equal(second.id, taskId(2));
    assert.equal(second.title, full.title);
    assert.equal(second.status, 'in_progress');
    assert.equal(second.priority, 'high');
    assert.equal(second.due_date, '2024-05-06');
    sameInstant(second.startsAt, '2024-05-06T07:08:09+02:00', 'startsAt with an offset');
    assert.deepEqual(second.tags, ['a', 'b']);
    assert.deepEqual(second.labels, { colour: 'red', size: 'L' });
    assert.deepEqual(second.attrs, [{ a: 1, b: 2 }, {}, { c: 3 }]);
    assert.equal(second.estimate, 3.25);
    assert.equal(second.done_count, 2);
    assert.equal(second.note, 'bring cake');
    onlyContractKeys(second);
    for (const name of ['"due_date"', '"done_count"', '"startsAt"', '"createdAt"', '"in_progress"']) {
      assert.ok(last.body.includes(name), `${name} missing from the wire: ${last.body}`);
    }
  });

  await check('get: 200 and the stored task', async () => {
    const got = await api.Tasks.get(taskId(2));
    assert.equal(last.status, 200);
    assert.deepEqual(got, second);
    const plain = await api.Tasks.get(taskId(1));
    assert.deepEqual(plain, first);
    assert.ok(!last.body.includes('null'), `an absent field came back as null: ${last.body}`);
  });

  await check('service error: its status and message', async () => {
    const body = await rejects(api.Tasks.get(taskId(99)), 404);
    assert.deepEqual(body, { error: 'task not found' });
    await rejects(api.Tasks.update(taskId(99), minimal), 404);
    await rejects(api.Tasks.remove(taskId(99)), 404);
    await rejects(api.Tasks.archive(taskId(99)), 404);
  });

  await check('list: typed query filters', async () => {
    const cases: Array<[QueryInput | undefined, string[]]> = [
      [undefined, [taskId(1), taskId(2)]],
      [{}, [taskId(1), taskId(2)]],
      [{ status: 'in_progress' }, [taskId(2)]],
      [{ status: 'todo' }, [taskId(1)]],
      [{ status: 'done' }, []],
      [{ done: false }, [taskId(1), taskId(2)]],
      [{ done: true }, []],
      [{ limit: 1 }, [taskId(1)]],
      [{ limit: 0 }, []],
      [{ search: 'task' }, [taskId(2)]],
      [{ search: 'first', limit: 5, done: false }, [taskId(1)]],
    ];
    for (const [query, ids] of cases) {
      const got = await api.Tasks.list(query);
      assert.equal(last.status, 200, last.body);
      assert.deepEqual(got.map((t) => t.id), ids, `query ${JSON.stringify(query)}`);
    }
    const all = await api.Tasks.list();
    assert.deepEqual(all, [first, second]);
  });

  await check('list: a bad or unknown-typed query value is a validation failure', async () => {
    const cases: Array<[string, string[]]> = [
      ['limit=many', ['many']],
      ['limit=1.5', []],
      ['done=maybe', ['maybe']],
      ['status=started', ['started']],
    ];
    for (const [query, secrets] of cases) {
      validationFailure(await raw('GET', '/api/tasks?' + query), ...secrets);
    }
  });

  await check('validation failures: 400 with details that do not repeat the input', async () => {
    const body = (fields: Record<string, unknown>) => JSON.stringify({ ...minimal, ...fields });
    validationFailure(await raw('POST', '/api/tasks', '{"title": '));
    validationFailure(await raw('POST', '/api/tasks', JSON.stringify({ startsAt: minimal.startsAt, tags: [], labels: {}, attrs: [] })));
    validationFailure(await raw('POST', '/api/tasks', body({ status: 'secret_state' })), 'secret_state');
    validationFailure(await raw('POST', '/api/tasks', body({ due_date: 'secret-not-a-date' })), 'secret-not-a-date');
    validationFailure(await raw('POST', '/api/tasks', body({ due_date: '2024-13-45' })));
    validationFailure(await raw('POST', '/api/tasks', body({ startsAt: 'secret-not-a-time' })), 'secret-not-a-time');
    validationFailure(await raw('POST', '/api/tasks', body({ startsAt: '2024-05-06 07:08' })));
    validationFailure(await raw('POST', '/api/tasks', body({ title: 'hunter2-secret', done_count: 'many' })), 'hunter2-secret');
    validationFailure(await raw('POST', '/api/tasks', body({ attrs: { a: 1 } })));
    validationFailure(await raw('POST', '/api/tasks', body({ attrs: [{ a: 'x' }] })));
    validationFailure(await raw('PUT', `/api/tasks/${taskId(1)}`, body({ title: 5 })));
    const count = await api.Tasks.count();
    assert.equal(count, 2, 'a rejected request was stored');
  });

  await check('update: replaces the fields, keeps id and createdAt, drops what was not sent', async () => {
    const changed: NewTaskInput = { ...full, title: 'renamed', status: 'done' };
    delete changed.note;
    const updated = await api.Tasks.update(taskId(2), changed);
    assert.equal(last.status, 200, last.body);
    assert.equal(updated.id, taskId(2));
    sameInstant(updated.createdAt, '2024-01-02T03:04:05Z', 'createdAt');
    assert.equal(updated.title, 'renamed');
    assert.equal(updated.status, 'done');
    assert.ok(!('note' in updated), `note should be absent: ${JSON.stringify(updated)}`);
    assert.deepEqual(await api.Tasks.get(taskId(2)), updated);
    assert.deepEqual((await api.Tasks.list({ done: true })).map((t) => t.id), [taskId(2)]);
    assert.deepEqual((await api.Tasks.list({ done: false })).map((t) => t.id), [taskId(1)]);
  });

  await check('count: 200 and a number', async () => {
    assert.equal(await api.Tasks.count(), 2);
    assert.equal(last.status, 200);
  });

  await check('void actions: empty body, the client resolves undefined', async () => {
    assert.equal(await api.Tasks.touch(), undefined);
    assert.equal(last.status, 200);
    assert.equal(last.body, '');
    assert.equal(await api.Tasks.ping(), undefined);
    assert.equal(last.status, 201);
    assert.equal(last.body, '');
  });

  await check('delete with output: 200 and the task as it was', async () => {
    const third = await api.Tasks.create({ ...minimal, title: 'third' });
    assert.equal(third.id, taskId(3));
    const archived = await api.Tasks.archive(taskId(3));
    assert.equal(last.status, 200);
    assert.deepEqual(archived, third);
    await rejects(api.Tasks.get(taskId(3)), 404);
  });

  await check('delete without output: 204 and an empty body', async () => {
    assert.equal(await api.Tasks.remove(taskId(1)), undefined);
    assert.equal(last.status, 204);
    assert.equal(last.body, '');
    await rejects(api.Tasks.get(taskId(1)), 404);
    assert.deepEqual((await api.Tasks.list()).map((t) => t.id), [taskId(2)]);
  });

  await check('path parameters named like reserved words, and of a module prefix', async () => {
    assert.deepEqual(await api.Tasks.echo('alpha', 'beta'), ['alpha', 'beta']);
    assert.deepEqual(await api.Orgs.members('org-7'), ['org-7']);
  });

  await check('a model answer at a prefix path', async () => {
    assert.deepEqual(await api.Monitor.check(), { ok: true });
    assert.equal(last.status, 200);
  });

  await check('the client sends a typed query and reads it back typed', async () => {
    const got = await api.Probe.inspect({ n: 3000000000, b: false, e: 'high', d: '2024-02-29' });
    assert.equal(last.status, 200, last.body);
    assert.deepEqual(got, { n: 3000000000, b: false, e: 'high', d: '2024-02-29' });
  });

  await vectors();
}

const timer = setTimeout(() => {
  console.log('FAIL  the scenario did not finish within 170 s');
  console.log(`${passed} passed, ${failed + 1} failed`);
  process.exit(1);
}, 170_000);

main().then(
  () => {
    clearTimeout(timer);
    console.log(`${passed} passed, ${failed} failed`);
    process.exit(failed === 0 ? 0 : 1);
  },
  (err) => {
    clearTimeout(timer);
    console.log(`FAIL  driver error: ${err?.stack ?? err}`);
    console.log(`${passed} passed, ${failed + 1} failed`);
    process.exit(1);
  },
);
