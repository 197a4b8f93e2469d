// Serves the generated routers with the stub services on 127.0.0.1:<port>,
// wired as the generated README says: no body parser of its own, every
// router factory on one router after openapiRouter, then finishRouter.
import express from 'express';
import { tasksRouter } from '../gen/routes/tasks.routes';
import { orgsRouter } from '../gen/routes/orgs.routes';
import { monitorRouter } from '../gen/routes/monitor.routes';
import { probeRouter } from '../gen/routes/probe.routes';
import { guardedRouter } from '../gen/routes/guarded.routes';
import { openapiRouter } from '../gen/routes/openapi';
import { finishRouter } from '../gen/routes/runtime';
import {
  guardedMiddleware,
  guardedService,
  monitorService,
  orgsService,
  probeService,
  tasksService,
} from './stubs';

const port = Number(process.argv[2]);
const app = express();
const router = express.Router();
openapiRouter(router);
tasksRouter(router, tasksService());
orgsRouter(router, orgsService());
monitorRouter(router, monitorService());
probeRouter(router, probeService());
guardedRouter(router, guardedService(), guardedMiddleware);
finishRouter(router);
app.use(router);
app.listen(port, '127.0.0.1', () => console.log(`listening on 127.0.0.1:${port}`));
