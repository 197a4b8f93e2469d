// What every generated router shares: reading JSON bodies and query strings
// into the contract's types, the one error shape of every answer, and the
// answers for unknown paths and methods. Express 4 and 5 alike.

// A Detail says where a request does not fit the contract (the wire path:
// `tags[0]`, `labels.a`, `kids[0].s`, a query parameter's name, "" for the
// whole body) and why, without repeating the value that was sent.
export interface Detail {
  path: string;
  message: string;
}

// RequestInvalid is a request that does not fit the contract; it answers
// 400 with every problem found.
export class RequestInvalid extends Error {
  constructor(public details: Detail[]) {
    super('Validation failed');
    this.name = 'RequestInvalid';
  }
}

// The largest JSON body read, in bytes.
export const bodyLimit = 1024 * 1024;

// wireKey is a key of a Zod issue's path as it is on the wire: the schemas
// validate a field named __proto__ as '#__proto__' (see ownFields).
function wireKey(key: PropertyKey): PropertyKey {
  return key === '#__proto__' ? '__proto__' : key;
}

function wirePath(path: ReadonlyArray<PropertyKey>): string {
  let out = '';
  for (const key of path.map(wireKey)) {
    if (typeof key === 'number') out += `[${key}]`;
    else out += out === '' ? String(key) : `.${String(key)}`;
  }
  return out;
}

// absent tells whether the value at path is missing from its object, so
// the problem is reported as a required field.
function absent(input: unknown, issuePath: ReadonlyArray<PropertyKey>): boolean {
  const path = issuePath.map(wireKey);
  if (path.length === 0) return input === undefined;
  let at: any = input;
  for (let i = 0; i < path.length - 1; i++) {
    if (at === null || typeof at !== 'object' || !Object.hasOwn(at, path[i])) return false;
    at = at[path[i] as any];
  }
  return (
    at !== null && typeof at === 'object' && !Array.isArray(at) &&
    !Object.hasOwn(at, path[path.length - 1])
  );
}

// details turns the issues of a failed Zod parse (Zod 3 or 4) into details,
// each place and message once. The messages are the schemas' own, which
// name the contract's types.
function details(issues: any[], input: unknown, seen: Detail[] = []): Detail[] {
  for (const issue of issues) {
    const path = Array.isArray(issue?.path) ? issue.path : [];
    const detail = {
      path: wirePath(path),
      message: absent(input, path) ? 'required' : String(issue?.message ?? 'invalid'),
    };
    if (!seen.some((d) => d.path === detail.path && d.message === detail.message)) seen.push(detail);
  }
  return seen;
}

interface Schema<T> {
  safeParse(input: unknown): { success: true; data: T } | { success: false; error: { issues: any[] } };
}

// parseBody reads a request body (JSON already parsed by readBody) into
// what its schema declares.
export function parseBody<T>(schema: Schema<T>, body: unknown): T {
  const result = schema.safeParse(body);
  if (result.success) return result.data;
  throw new RequestInvalid(details(result.error.issues, body));
}

// A QueryField is a query model's field: its name, how its text reads, and
// whether it is a list (given as repeated keys).
export type QueryField = [string, 'string' | 'int' | 'float' | 'bool' | 'json', boolean];

const intText = /^-?[0-9]+$/;
const floatText = /^-?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?$/;

// queryValue reads one query text as its field's kind. A text that does not
// read is passed on unchanged, so the schema refuses it with its message.
function queryValue(v: unknown, kind: QueryField[1]): unknown {
  if (typeof v !== 'string') return v;
  switch (kind) {
    case 'int':
      return intText.test(v) ? Number(v) : v;
    case 'float':
      return floatText.test(v) ? Number(v) : v;
    case 'bool':
      return v === 'true' ? true : v === 'false' ? false : v;
    case 'json':
      try {
        return JSON.parse(v);
      } catch {
        return v;
      }
    default:
      return v;
  }
}

// parseQuery reads a query string (Express's req.query) into what its
// schema declares. Keys the model does not name are left out; a key given
// more than once for a field that is not a list is refused. The input has
// no prototype, so every field name (__proto__ too) is an own field.
export function parseQuery<T>(schema: Schema<T>, query: any, fields: QueryField[]): T {
  const input: Record<string, unknown> = Object.create(null);
  const found: Detail[] = [];
  for (const [name, kind, list] of fields) {
    if (query === null || typeof query !== 'object' || !Object.hasOwn(query, name)) continue;
    const raw = query[name];
    if (list) {
      input[name] = (Array.isArray(raw) ? raw : [raw]).map((v) => queryValue(v, kind));
    } else if (Array.isArray(raw)) {
      found.push({ path: name, message: 'given more than once' });
    } else {
      input[name] = queryValue(raw, kind);
    }
  }
  const result = schema.safeParse(input);
  if (result.success && found.length === 0) return result.data as T;
  const issues = result.success ? [] : result.error.issues;
  const named = new Set(found.map((d) => d.path));
  throw new RequestInvalid(
    details(issues.filter((i: any) => !named.has(wirePath(Array.isArray(i?.path) ? i.path : []))), input, found),
  );
}

function sendJson(res: any, status: number, body: unknown): void {
  res.status(status).json(body);
}

function invalid(res: any, message: string): void {
  sendJson(res, 400, { error: 'Validation failed', details: [{ path: '', message }] });
}

// readBody is the body reader of every action with input: it runs after the
// action's middleware, takes application/json only (415 otherwise, and for
// a compressed body), and answers a body that is not one JSON value with
// 400 in the validation shape. The text read is in req.body.
export function readBody(req: any, res: any, next: (err?: unknown) => void): void {
  const type = String(req.headers['content-type'] ?? '');
  const [media, ...params] = type.split(';').map((p: string) => p.trim().toLowerCase());
  const charset = params.find((p: string) => p.startsWith('charset='))?.slice('charset='.length).replace(/"/g, '');
  const encoding = String(req.headers['content-encoding'] ?? 'identity').toLowerCase();
  const length = req.headers['content-length'];
  const hasBody = req.headers['transfer-encoding'] !== undefined || (length !== undefined && length !== '0');
  if (type === '' && !hasBody) return invalid(res, 'expected a JSON body');
  if (media !== 'application/json' || (charset !== undefined && charset !== 'utf-8' && charset !== 'utf8') ||
      encoding !== 'identity') {
    return sendJson(res, 415, { error: 'unsupported media type' });
  }
  // Read already, by a body parser mounted ahead of the routers: what it
  // left in req.body is validated as it is.
  if (req._body === true || req.readableEnded === true) return next();
  const chunks: Buffer[] = [];
  let size = 0;
  let done = false;
  req.on('data', (chunk: Buffer) => {
    if (done) return;
    size += chunk.length;
    if (size > bodyLimit) {
      done = true;
      sendJson(res, 413, { error: 'payload too large' });
      req.resume();
      return;
    }
    chunks.push(chunk);
  });
  req.on('error', (err: unknown) => {
    if (done) return;
    done = true;
    next(err);
  });
  req.on('end', () => {
    if (done) return;
    done = true;
    let text = Buffer.concat(chunks).toString('utf8');
    if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
    try {
      req.body = JSON.parse(text);
    } catch {
      return invalid(res, 'the body is not one JSON value');
    }
    req._body = true;
    next();
  });
}

// sendError answers a failure in the one error shape: a RequestInvalid is
// 400 with its details; an error carrying an HTTP error status (status or
// statusCode) answers it with its message; anything else is logged here and
// answers 500 without its text.
export function sendError(req: any, res: any, err: any): void {
  if (res.headersSent) {
    console.error(`${req.method} ${req.originalUrl ?? req.url}: failed after answering:`, err);
    res.end();
    return;
  }
  if (err instanceof RequestInvalid) {
    sendJson(res, 400, { error: 'Validation failed', details: err.details });
    return;
  }
  const status = err?.status ?? err?.statusCode;
  if (Number.isInteger(status) && status >= 400 && status <= 599) {
    const message = typeof err.message === 'string' && err.message !== '' ? err.message : `HTTP ${status}`;
    sendJson(res, status, { error: message });
    return;
  }
  console.error(`${req.method} ${req.originalUrl ?? req.url}: unexpected error:`, err);
  sendJson(res, 500, { error: 'internal server error' });
}

// errorHandler is sendError as Express error middleware, for what fails
// outside the action handlers (middleware, a path that does not decode, a
// JSON parser mounted ahead of the routers).
export function errorHandler(err: any, req: any, res: any, _next: (err?: unknown) => void): void {
  if (err?.type === 'entity.parse.failed') return invalid(res, 'the body is not one JSON value');
  if (err?.status === 400 || err?.statusCode === 400) return invalid(res, 'the request could not be read');
  if (err?.type === 'entity.too.large') return sendJson(res, 413, { error: 'payload too large' });
  if (err?.type === 'charset.unsupported' || err?.type === 'encoding.unsupported') {
    return sendJson(res, 415, { error: 'unsupported media type' });
  }
  sendError(req, res, err);
}

// requireMiddleware fails when a router is built without a hook one of its
// actions names, instead of on the first request that needs it.
export function requireMiddleware(router: string, given: any, names: string[]): void {
  for (const name of names) {
    if (typeof given?.[name] !== 'function') {
      throw new Error(`${router}: middleware ${JSON.stringify(name)} is missing; the contract's actions name it`);
    }
  }
}

interface Known {
  pattern: RegExp;
  method: string;
}

const knownRoutes = new WeakMap<object, Known[]>();

// patternOf matches a request path against a route path the way Express
// does: case-insensitive, a parameter one segment or part of one, an
// optional trailing slash.
function patternOf(path: string): RegExp {
  let source = '';
  for (const part of path.split(/(:[A-Za-z_][A-Za-z0-9_]*)/)) {
    source += part.startsWith(':') ? '[^/]+?' : part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  }
  return new RegExp(`^${source.replace(/\/$/, '')}/?$`, 'i');
}

// knownRoute records a route of a router, for finishRouter's answers.
export function knownRoute(router: object, method: string, path: string): void {
  const list = knownRoutes.get(router) ?? [];
  list.push({ pattern: patternOf(path), method });
  knownRoutes.set(router, list);
}

// finishRouter ends a router after its router factories: a path no route
// knows answers 404 {"error": "not found"}, a known path with another
// method 405 {"error": "method not allowed"} with Allow, and a failure
// anywhere in the router the one error shape (errorHandler).
export function finishRouter(router: any): void {
  router.use((req: any, res: any) => {
    const allow = new Set<string>();
    for (const known of knownRoutes.get(router) ?? []) {
      if (!known.pattern.test(req.path)) continue;
      allow.add(known.method);
      if (known.method === 'GET') allow.add('HEAD');
    }
    if (allow.size === 0) return sendJson(res, 404, { error: 'not found' });
    res.set('Allow', [...allow].join(', '));
    sendJson(res, 405, { error: 'method not allowed' });
  });
  router.use(errorHandler);
}
