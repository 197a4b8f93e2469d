// End-to-end check of the tree generated from the rich fixture, driven only
// through the generated client: several path parameters, typed queries,
// recursive schemas, empty answers (204 and actions without output).
import assert from 'node:assert/strict';

import type { IAdminService } from '../generated/interfaces/IAdminService';
import type { ICatalogService } from '../generated/interfaces/ICatalogService';
import type { IOrdersService } from '../generated/interfaces/IOrdersService';
import { adminRouter } from '../generated/routes/admin.routes';
import { catalogRouter } from '../generated/routes/catalog.routes';
import { ordersRouter } from '../generated/routes/orders.routes';
import type { Category, Order, Product } from '../generated/types';
import { lastStatus, middleware, rejects, run, serve } from './common';

const root: Category = { id: '0b7f3c1e-4a2d-4e8f-9c6b-5d4a3b2c1d0e', name: 'root', children: [] };
const leaf: Category = { id: '1c8a4d2f-5b3e-4f9a-8d7c-6e5b4c3d2e1f', name: 'leaf', parent: root, children: [] };
const tree: Category = { ...root, children: [leaf] };

const product: Product = {
  id: '2d9b5e3a-6c4f-4a0b-9e8d-7f6c5d4e3f2a',
  createdAt: '2024-05-01T12:00:00Z',
  sku: 'SKU-1',
  name: 'Lamp',
  type: 'physical',
  price: 19.5,
  currency: 'EUR',
  stock: 3,
  tags: ['light'],
  images: [],
  attributes: { colour: 'red' },
  category: leaf,
  availability: 'in_stock',
  active: true,
};

const order: Order = {
  id: '3e0c6f4b-7d5a-4b1c-8f9e-8a7d6e5f4a3b',
  createdAt: '2024-05-02T08:30:00Z',
  customerID: '4f1d7a5c-8e6b-4c2d-9a0f-9b8e7f6a5b4c',
  status: 'placed',
  items: [],
  totals: {},
  statusHistory: { '2024-05-02': 'placed' },
  auditTrail: [],
};

const seen: Record<string, unknown> = {};
const log: string[] = [];

const catalog: ICatalogService = {
  async listProducts(query) {
    seen.products = query;
    return [product];
  },
  async getProduct(productId) {
    if (productId === 'teapot') throw Object.assign(new Error("I'm a teapot"), { statusCode: 418 });
    return { ...product, id: productId };
  },
  async createProduct(input) {
    log.push('createProduct');
    seen.created = input;
    return input;
  },
  async patchProduct(productId, input) {
    return { ...input, id: productId };
  },
  async deleteProduct(productId) {
    seen.deletedProduct = productId;
  },
  async categoryTree(categoryId) {
    return { ...tree, id: categoryId };
  },
  async productCount() {
    return 42;
  },
  async currencies() {
    return ['EUR', 'JPY'];
  },
};

const orders: IOrdersService = {
  async listOrders(customerId, query) {
    seen.orders = { customerId, query };
    return [order];
  },
  async getOrderItem(customerId, orderId, itemIndex) {
    seen.item = [customerId, orderId, itemIndex];
    return { productId: product.id, quantity: 2, unitPrice: { amount: 1.25, currency: 'USD' }, discount: 0 };
  },
  async placeOrder(customerId, input) {
    return { ...order, customerID: customerId, items: input.items };
  },
  async replaceOrder(_customerId, orderId) {
    return { ...order, id: orderId };
  },
  async cancelOrder(_customerId, orderId) {
    return { ...order, id: orderId, status: 'cancelled' };
  },
  async submitOrder(_customerId, orderId) {
    seen.submitted = orderId;
  },
  async touchOrder(_customerId, orderId) {
    seen.touched = orderId;
  },
  async markSeen(_customerId, orderId) {
    seen.seen = orderId;
  },
  async orderStatus() {
    return 'paid';
  },
  async orderNote() {
    return 'leave at the door';
  },
};

const admin: IAdminService = {
  async reindex() {
    return true;
  },
  async ping() {},
  async exportFormat() {
    return 'csv';
  },
  async purge() {
    seen.purged = true;
  },
};

run('rich', async () => {
  const server = await serve((router) => {
    catalogRouter(router, catalog, { Auth: middleware('Auth', log), AdminOnly: middleware('AdminOnly', log) });
    ordersRouter(router, orders, { Auth: middleware('Auth', log) });
    adminRouter(router, admin);
  });
  process.env.ZARN_API_URL = server.base;
  const { api } = require('../generated/client/api') as typeof import('../generated/client/api');
  try {
    // Queries arrive typed; an enum value outside the enum answers 400.
    await api.Catalog.listProducts({ minPrice: 1.5, maxPrice: 20, tag: 'light' });
    assert.deepEqual(seen.products, { minPrice: 1.5, maxPrice: 20, tag: 'light' });
    await api.Orders.listOrders('c-1', { limit: 5, offset: 10, paidOnly: false, status: 'paid' });
    assert.deepEqual(seen.orders, { customerId: 'c-1', query: { limit: 5, offset: 10, paidOnly: false, status: 'paid' } });
    await rejects(api.Orders.listOrders('c-1', { status: 'lost' as 'paid' }), 400);
    await rejects(api.Orders.listOrders('c-1', { paidOnly: 'maybe' as unknown as boolean }), 400);

    // Three path parameters, each kept whole.
    const item = await api.Orders.getOrderItem('cust/7', 'order?id=9', '#3');
    assert.deepEqual(seen.item, ['cust/7', 'order?id=9', '#3']);
    assert.equal(item.unitPrice.currency, 'USD');

    // POST with two middlewares answers 201; the body is parsed by a
    // recursive schema and defaults are filled in.
    log.length = 0;
    const { stock: _s, currency: _c, type: _t, active: _a, ...bare } = product;
    const related = { ...bare, id: '5a2e8b6d-9f7c-4d3e-8b1a-0c9f8e7d6c5b', related: [] };
    const created = await api.Catalog.createProduct({ ...bare, related: [related] } as unknown as Product);
    assert.equal(lastStatus, 201);
    assert.deepEqual(log, ['Auth', 'AdminOnly', 'createProduct']);
    const input = seen.created as Product;
    assert.equal(input.stock, 0);
    assert.equal(input.currency, 'EUR');
    assert.equal(input.related?.[0].type, 'physical');
    assert.equal(created.category.parent?.name, 'root');

    // Invalid bodies answer 400 with the Zod details, also deep in a lazy schema.
    const invalid = await rejects(
      api.Catalog.createProduct({ ...product, category: { ...leaf, children: [{ id: 'x' }] } } as unknown as Product),
      400,
    );
    assert.equal(invalid.error, 'Validation failed');
    assert.ok(invalid.details.some((d: { path: string }) => d.path === 'category.children[0].id'), JSON.stringify(invalid));

    // Service errors answer their own status.
    assert.deepEqual(await rejects(api.Catalog.getProduct('teapot'), 418), { error: "I'm a teapot" });

    // Empty answers resolve to undefined: 204 of a DELETE, and the empty
    // answer of every action without output.
    assert.equal(await api.Catalog.deleteProduct('p-1'), undefined);
    assert.equal(lastStatus, 204);
    assert.equal(seen.deletedProduct, 'p-1');
    assert.equal(await api.Admin.purge(), undefined);
    assert.equal(lastStatus, 204);
    assert.equal(await api.Orders.submitOrder('c-1', 'o-1'), undefined);
    assert.equal(lastStatus, 201);
    assert.equal(await api.Orders.touchOrder('c-1', 'o-2'), undefined);
    assert.equal(await api.Orders.markSeen('c-1', 'o-3'), undefined);
    assert.equal(await api.Admin.ping(), undefined);
    assert.deepEqual([seen.submitted, seen.touched, seen.seen], ['o-1', 'o-2', 'o-3']);

    // Outputs of every shape.
    assert.equal((await api.Orders.cancelOrder('c-1', 'o-4')).status, 'cancelled');
    assert.equal(lastStatus, 200);
    assert.equal((await api.Catalog.categoryTree('cat-1')).children[0].name, 'leaf');
    assert.equal(await api.Catalog.productCount(), 42);
    assert.deepEqual(await api.Catalog.currencies(), ['EUR', 'JPY']);
    assert.equal(await api.Orders.orderStatus('c-1', 'o-1'), 'paid');
    assert.equal(await api.Orders.orderNote('c-1', 'o-1'), 'leave at the door');
    assert.equal(await api.Admin.exportFormat(), 'csv');
    assert.equal(await api.Admin.reindex(), true);
  } finally {
    await server.close();
  }
});
