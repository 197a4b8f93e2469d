// Serves the generated routers with the stub services on 127.0.0.1:<port>.
import express from 'express';
import { tasksRouter } from '../gen/routes/tasks.routes';
import { orgsRouter } from '../gen/routes/orgs.routes';
import { monitorRouter } from '../gen/routes/monitor.routes';
import { monitorService, orgsService, tasksService } from './stubs';

const port = Number(process.argv[2]);
const app = express();
app.use(express.json());
const router = express.Router();
tasksRouter(router, tasksService());
orgsRouter(router, orgsService());
monitorRouter(router, monitorService());
app.use(router);
// Malformed JSON never reaches a route: answer it in the one error shape.
app.use((err: any, _req: any, res: any, next: (err?: unknown) => void) => {
  if (err?.type === 'entity.parse.failed') {
    res.status(400).json({ error: 'Validation failed', details: [{ message: 'malformed JSON body' }] });
    return;
  }
  next(err);
});
app.listen(port, '127.0.0.1', () => console.log(`listening on 127.0.0.1:${port}`));
