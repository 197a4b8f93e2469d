// End-to-end check of the clash table: every wire name reaches the service
// and comes back exactly as the contract writes it, whatever the generator
// had to rename on its side (schemas, service interfaces, file names).
import assert from 'node:assert/strict';

import type { IWidgetsService2 } from '../generated/interfaces/IWidgetsService2';
import type { I_1ClickApplicationsService } from '../generated/interfaces/I_1ClickApplicationsService';
import type { I_20Service } from '../generated/interfaces/I_20Service';
import { _1clickapplicationsRouter } from '../generated/routes/_1clickapplications.routes';
import { _20Router } from '../generated/routes/_20.routes';
import { widgetsRouter } from '../generated/routes/widgets.routes';
import * as schemas from '../generated/schemas/schemas';
import type { AuditEntry, Direction, Window } from '../generated/types';
import { rejects, run, serve } from './common';

const seen: Record<string, unknown> = {};

const widgets: IWidgetsService2 = {
  async get_item(id) {
    return { id: Number(id) };
  },
  async getItem(name) {
    return { id: name.length };
  },
  async window(input, query) {
    seen.query = query;
    return input;
  },
  async audit(input) {
    return input;
  },
  async extension(input) {
    return { schema: input.name };
  },
};
const apps: I_1ClickApplicationsService = {
  async list(_2) {
    return { code: _2 };
  },
};
let direction: Direction = 'ASC';
const twenty: I_20Service = {
  async private(input) {
    return input;
  },
  async colors() {
    return direction;
  },
};

const window: Window = { StartTime: 'a', StartTime_: 'b', startTime: 'c', start_time: 4, a_b: 1, aB: 2, AB: true, _: 'u' };

run('clashes', async () => {
  const server = await serve((router) => {
    widgetsRouter(router, widgets);
    _1clickapplicationsRouter(router, apps);
    _20Router(router, twenty);
  });
  process.env.ZARN_API_URL = server.base;
  const { api } = require('../generated/client/api') as typeof import('../generated/client/api');
  try {
    // Fields whose spellings meet, in a body and in a query, sent and
    // answered under their own names.
    const raw = await fetch(`${server.base}/widgets/window?StartTime=q&StartTime_=r&a_b=5&aB=6&_=v&start_time=7`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(window),
    });
    assert.equal(raw.status, 201);
    assert.deepEqual(Object.keys((await raw.json()) as object), Object.keys(window));
    assert.deepEqual(seen.query, { StartTime: 'q', StartTime_: 'r', a_b: 5, aB: 6, _: 'v', start_time: 7 });
    assert.deepEqual(await api.Widgets.window(window, window), window);
    assert.deepEqual(seen.query, window);

    // A child that narrows a string to an enum and loosens a required field:
    // only Zone values pass for type, limit may be absent.
    for (const type of ['Etc_GMT_0', 'Etc_GMT0', 'in_progress', 'inProgress', 'InProgress'] as const) {
      const entry: AuditEntry = { type, tags: ['red', 'red_', 'Red', '_'], cursor: 'c' };
      assert.deepEqual(await api.Widgets.audit(entry), entry);
    }
    await rejects(api.Widgets.audit({ type: 'other', tags: [], cursor: 'c' } as unknown as AuditEntry), 400);
    await rejects(api.Widgets.audit({ type: 'inProgress', tags: ['RED'], cursor: 'c' } as unknown as AuditEntry), 400);

    // Enum values that differ only in case or punctuation, or spell their
    // type's name, stay distinct values.
    for (const d of ['ASC', 'asc', 'desc', 'DESC'] as const) {
      direction = d;
      assert.equal(await api._20.colors(), d);
    }
    for (const v of ['_', 'EnabledEvent', 'enabled_event']) assert.equal(schemas.EnabledEventSchema.parse(v), v);
    assert.equal(schemas.EnabledEventSchema.safeParse('enabledEvent').success, false);

    // A model named like another's schema keeps its name; the schema gave way.
    assert.deepEqual(await api.Widgets.extension({ name: 'n' }), { schema: 'n' });
    assert.equal(schemas.ExtensionSchema2.safeParse({ name: 'n' }).success, true);
    assert.equal(schemas.ExtensionSchemaSchema.safeParse({ schema: 's' }).success, true);

    assert.deepEqual(await api.Widgets.get_item('3'), { id: 3 });
    assert.deepEqual(await api.Widgets.getItem('abcd'), { id: 4 });
    assert.deepEqual(await api._1ClickApplications.list('x'), { code: 'x' });
    assert.deepEqual(await api._20.private({}), {});
    assert.deepEqual(await api._20.private({ note: 'n' }), { note: 'n' });
  } finally {
    await server.close();
  }
});
