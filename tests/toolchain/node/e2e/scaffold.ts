// End-to-end check of the tree generated from the `zarn init` scaffold,
// driven only through the generated client.
import assert from 'node:assert/strict';
import express from 'express';

import type { IAuthService } from '../generated/interfaces/IAuthService';
import type { IUsersService } from '../generated/interfaces/IUsersService';
import { authRouter } from '../generated/routes/auth.routes';
import { usersRouter } from '../generated/routes/users.routes';
import type { User } from '../generated/types';
import { lastStatus, middleware, rejects, run, serve } from './common';

const ada: User = {
  id: '6f1c2a4e-8d0b-4c53-9a47-1f2e3d4c5b6a',
  email: 'ada@example.com',
  name: 'Ada',
  role: 'admin',
  status: 'active',
  verified: true,
  createdAt: '2024-05-01T12:00:00Z',
};

const seen: Record<string, unknown> = {};
const log: string[] = [];

const users: IUsersService = {
  async List(query) {
    seen.list = query;
    return [ada];
  },
  async GetById(id) {
    if (id === 'missing') throw Object.assign(new Error('no such user'), { status: 404 });
    seen.id = id;
    return { ...ada, id };
  },
  async Update(id, input) {
    return { ...ada, id, name: input.name, email: input.email };
  },
  async Delete(id) {
    seen.deleted = id;
    return { success: true };
  },
};

const auth: IAuthService = {
  async Login(input) {
    log.push('Login');
    return { token: `token-for-${input.email}`, user: ada };
  },
  async Register(input) {
    return { token: 'new', user: { ...ada, email: input.email, name: input.name } };
  },
  async Me() {
    return ada;
  },
  async Logout() {
    throw Object.assign(new Error('session already closed'), { statusCode: 409 });
  },
};

run('scaffold', async () => {
  const server = await serve((router) => {
    usersRouter(router, users, { AuthGuard: middleware('AuthGuard', log) });
    authRouter(router, auth, { RateLimit: middleware('RateLimit', log), AuthGuard: middleware('AuthGuard', log) });
  });
  process.env.ZARN_API_URL = server.base;
  const { api } = require('../generated/client/api') as typeof import('../generated/client/api');
  try {
    // A query: numbers arrive as numbers, undefined fields are not sent.
    assert.deepEqual(await api.Users.List({ limit: 10, offset: 0, role: 'admin', search: undefined }), [ada]);
    assert.deepEqual(seen.list, { limit: 10, offset: 0, role: 'admin' });
    await api.Users.List();
    assert.deepEqual(seen.list, {});
    const badQuery = await rejects(api.Users.List({ limit: 'ten' as unknown as number }), 400);
    assert.equal(badQuery.error, 'Validation failed');
    assert.deepEqual(badQuery.details, [{ path: 'limit', message: 'expected int' }]);

    // A path parameter is one segment, whatever it holds.
    const odd = 'a/b?c=1#d %2F';
    assert.equal((await api.Users.GetById(odd)).id, odd);
    assert.equal(seen.id, odd);

    // POST answers 201, after its middleware.
    log.length = 0;
    const session = await api.Auth.Login({ email: 'ada@example.com', password: 'pw' });
    assert.equal(lastStatus, 201);
    assert.equal(session.token, 'token-for-ada@example.com');
    assert.deepEqual(log, ['RateLimit', 'Login']);

    // An invalid body answers 400 with every problem, at its wire path.
    const invalid = await rejects(api.Auth.Login({ email: 5 } as unknown as { email: string; password: string }), 400);
    assert.equal(invalid.error, 'Validation failed');
    assert.deepEqual(invalid.details, [
      { path: 'email', message: 'expected string' },
      { path: 'password', message: 'required' },
    ]);

    // A router built without a hook its actions name fails at once, naming it.
    assert.throws(
      () => usersRouter(express.Router(), users, {} as Parameters<typeof usersRouter>[2]),
      /usersRouter: middleware "AuthGuard" is missing/,
    );

    // Service errors answer their own status and message.
    assert.deepEqual(await rejects(api.Users.GetById('missing'), 404), { error: 'no such user' });
    assert.deepEqual(await rejects(api.Auth.Logout(), 409), { error: 'session already closed' });

    const updated = await api.Users.Update('u1', { email: 'b@example.com', password: 'x', name: 'Bea' });
    assert.equal(lastStatus, 200);
    assert.equal(updated.name, 'Bea');
    assert.deepEqual(await api.Users.Delete('u1'), { success: true });
    assert.equal(seen.deleted, 'u1');
    assert.equal((await api.Auth.Me()).email, ada.email);
  } finally {
    await server.close();
  }
});
