// End-to-end check of the edge-case contract: recursive schemas through a
// real server, route precedence, reserved parameter names, a GET with input.
import assert from 'node:assert/strict';

import type { IShopService } from '../generated/interfaces/IShopService';
import { shopRouter } from '../generated/routes/shop.routes';
import type { Admin, Link } from '../generated/types';
import { lastStatus, rejects, run, serve } from './common';

const seen: Record<string, unknown> = {};

const shop: IShopService = {
  async getOrder(class_) {
    seen.order = class_;
    return { ship: { city: 'Oslo' }, lines: [{ sku: 'a', order: { ship: { city: 'Rome' }, lines: [] } }] };
  },
  async orderCount() {
    return 7;
  },
  async promote(from, input) {
    seen.promote = { from, input };
    return input;
  },
  async tree() {
    return { n: 1, child: { n: 2 } };
  },
  async mode() {
    return 'fast';
  },
  async link(input) {
    return input;
  },
  async fail() {
    return { message: 'm' };
  },
  async search(input, query) {
    seen.search = { input, query };
    return [{ sku: input.sku }];
  },
};

run('edges', async () => {
  const server = await serve((router) => shopRouter(router, shop));
  process.env.ZARN_API_URL = server.base;
  const { api } = require('../generated/client/api') as typeof import('../generated/client/api');
  try {
    // A fixed segment is not taken for a parameter registered before it.
    assert.equal(await api.Shop.orderCount(), 7);
    const order = await api.Shop.getOrder('a/b');
    assert.equal(seen.order, 'a/b');
    assert.equal(order.lines[0].order?.ship.city, 'Rome');

    // A model extending a recursive one: defaults and nested values survive.
    const boss: Admin = { name: 'B', reports: {}, level: 3 };
    const promoted = await api.Shop.promote('x', { name: 'A', manager: boss, reports: { c: { name: 'C', reports: {} } } } as unknown as Admin);
    assert.equal(lastStatus, 201);
    assert.equal(promoted.level, 1);
    assert.equal(promoted.manager?.name, 'B');
    assert.equal(promoted.reports.c.name, 'C');
    await rejects(api.Shop.promote('x', { name: 'A', reports: { c: { name: 5 } } } as unknown as Admin), 400);

    // A GET's input travels in the query string and arrives typed.
    assert.deepEqual(await api.Shop.search({ sku: 's', exact: true, tags: ['a', 'b'], near: { city: 'Oslo' } }, { page: 2 }), [
      { sku: 's' },
    ]);
    assert.deepEqual(seen.search, {
      input: { sku: 's', exact: true, tags: ['a', 'b'], near: { city: 'Oslo' } },
      query: { page: 2 },
    });
    await api.Shop.search({ sku: 't', tags: ['one'] });
    assert.deepEqual(seen.search, { input: { sku: 't', tags: ['one'] }, query: {} });
    await rejects(api.Shop.search({} as { sku: string }), 400);

    assert.equal((await api.Shop.tree()).child?.n, 2);
    assert.equal(await api.Shop.mode(), 'fast');

    // A child of a recursive parent that makes the parent's size optional:
    // left out, it stays absent; the nested parent still needs it.
    assert.deepEqual(await api.Shop.link({ name: 'l', sub: [{ name: 'f', size: 1, sub: [] }] }), {
      name: 'l',
      sub: [{ name: 'f', size: 1, sub: [] }],
    });
    assert.deepEqual(await api.Shop.fail(), { message: 'm' });
    await rejects(api.Shop.link({ name: 'l', sub: [{ name: 'f', sub: [] }] } as unknown as Link), 400);
  } finally {
    await server.close();
  }
});
