// Shared pieces of the end-to-end checks: a real Express server on
// 127.0.0.1 holding the generated routers, and a record of the HTTP status
// of every response the generated client receives.
import express from 'express';
import assert from 'node:assert/strict';
import type { AddressInfo } from 'node:net';

import { finishRouter } from '../generated/routes/runtime';

export let lastStatus = 0;
const realFetch = globalThis.fetch;
globalThis.fetch = async (input, init) => {
  const res = await realFetch(input, init);
  lastStatus = res.status;
  return res;
};

export interface Server {
  base: string;
  close(): Promise<void>;
}

// serve starts an app with one router, wired as the generated README says:
// mount fills it with the generated route factories, then finishRouter.
export async function serve(mount: (router: express.Router) => void): Promise<Server> {
  const app = express();
  const router = express.Router();
  mount(router);
  finishRouter(router);
  app.use(router);
  const server = app.listen(0, '127.0.0.1');
  await new Promise<void>((resolve, reject) => {
    server.once('listening', resolve);
    server.once('error', reject);
  });
  const { port } = server.address() as AddressInfo;
  return {
    base: `http://127.0.0.1:${port}`,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

// middleware returns a pass-through middleware that records its name.
export function middleware(name: string, log: string[]) {
  return (_req: any, _res: any, next: () => void) => {
    log.push(name);
    next();
  };
}

// rejects awaits a call that must fail with the given status and returns
// the parsed error body.
export async function rejects(call: Promise<unknown>, status: number): Promise<any> {
  try {
    await call;
  } catch (err: any) {
    assert.equal(err.name, 'ZarnApiError');
    assert.equal(err.status, status, err.body);
    return JSON.parse(err.body);
  }
  assert.fail(`expected a rejection with status ${status}`);
}

// run drives one scenario within a time limit and ends the process with its
// verdict.
export function run(name: string, body: () => Promise<void>): void {
  const timer = setTimeout(() => {
    console.error(`${name}: timed out`);
    process.exit(1);
  }, 60_000);
  body().then(
    () => {
      clearTimeout(timer);
      console.log(`${name}: ok`);
      process.exit(0);
    },
    (err) => {
      console.error(`${name}: FAILED`);
      console.error(err);
      process.exit(1);
    },
  );
}
