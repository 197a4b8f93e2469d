// The stub services of the conformance scenario for the generated Node tree:
// tasks in memory, in creation order, exactly as the scenario's README says.
import type { ITasksService } from '../gen/interfaces/ITasksService';
import type { IOrgsService } from '../gen/interfaces/IOrgsService';
import type { IMonitorService } from '../gen/interfaces/IMonitorService';
import type { IProbeService } from '../gen/interfaces/IProbeService';
import type { IGuardedService } from '../gen/interfaces/IGuardedService';
import type { Middleware as GuardedMiddleware } from '../gen/routes/guarded.routes';

type Service<T> = { [K in keyof T]: T[K] };
type TasksService = Service<ITasksService>;
type StoredTask = Awaited<ReturnType<TasksService['get']>>;
type TaskInput = Parameters<TasksService['create']>[0];
type TaskQuery = Parameters<TasksService['list']>[0];

// A service error: the generated routes answer with its status and message.
class ServiceError extends Error {
  constructor(public status: number, message: string) {
    super(message);
  }
}

export function tasksService(): ITasksService {
  const tasks: StoredTask[] = [];
  let created = 0;
  const find = (id: string): number => {
    const at = tasks.findIndex((t) => t.id === id);
    if (at < 0) throw new ServiceError(404, 'task not found');
    return at;
  };
  return {
    async list(query: TaskQuery) {
      let out = tasks.filter(
        (t) =>
          (query.status === undefined || t.status === query.status) &&
          (query.search === undefined || t.title.includes(query.search)) &&
          (query.done === undefined || (t.status === 'done') === query.done),
      );
      if (query.limit !== undefined) out = out.slice(0, query.limit);
      return out;
    },
    async create(input: TaskInput) {
      created++;
      const task = {
        ...input,
        id: '00000000-0000-4000-8000-' + String(created).padStart(12, '0'),
        createdAt: '2024-01-02T03:04:05Z',
      } as StoredTask;
      tasks.push(task);
      return task;
    },
    async get(id: string) {
      return tasks[find(id)];
    },
    async update(id: string, input: TaskInput) {
      const at = find(id);
      const task = { ...input, id: tasks[at].id, createdAt: tasks[at].createdAt } as StoredTask;
      tasks[at] = task;
      return task;
    },
    async remove(id: string) {
      tasks.splice(find(id), 1);
    },
    async archive(id: string) {
      return tasks.splice(find(id), 1)[0];
    },
    async count() {
      return tasks.length;
    },
    async ping() {},
    async touch() {},
    async echo(type: string, class_: string) {
      return [type, class_];
    },
  };
}

export function orgsService(): IOrgsService {
  return {
    async members(orgId: string) {
      return [orgId];
    },
  };
}

export function monitorService(): IMonitorService {
  return {
    async check() {
      return { ok: true };
    },
  };
}

export function probeService(): IProbeService {
  return {
    async echo(input) {
      return input;
    },
    async inspect(query) {
      return query;
    },
    async keys(input) {
      return input;
    },
    async crash() {
      // A plain error: the generated routes log it and answer 500 without its text.
      throw new Error('s3cr3t-internal');
    },
  };
}

export function guardedService(): IGuardedService {
  return {
    async both(input) {
      return input;
    },
    async audited() {
      return { ok: true };
    },
    async open() {
      return { ok: true };
    },
  };
}

// The hooks the Guarded actions name: each either calls next() or answers.
export const guardedMiddleware: GuardedMiddleware = {
  Auth(req, res, next) {
    if (req.get('X-Key') !== 'letmein') {
      res.status(401).json({ error: 'unauthorized' });
      return;
    }
    next();
  },
  Audit(req, res, next) {
    if (req.get('X-Audit') === 'deny') {
      res.status(403).json({ error: 'audit refused' });
      return;
    }
    next();
  },
};
