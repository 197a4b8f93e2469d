<?php

// The stub services of the conformance scenario and the two middleware
// hooks its Guarded actions name. A service error is Laravel's HTTP
// exception: abort(404, 'task not found').

declare(strict_types=1);

use App\Models\Health;
use App\Models\Keys;
use App\Models\Probe;
use App\Models\ProbeQuery;
use App\Models\NewTask;
use App\Models\Task;
use App\Models\TaskStatus;
use App\Services\IGuardedService;
use App\Services\IMonitorService;
use App\Services\IOrgsService;
use App\Services\IProbeService;
use App\Services\ITasksService;

final class TasksStub implements ITasksService
{
    /** @var array<string, Task> in creation order */
    private array $tasks = [];
    private int $created = 0;

    private static function task(NewTask $in, string $id, string $createdAt): Task
    {
        return new Task(
            title: $in->title,
            status: $in->status,
            starts_at: $in->starts_at,
            tags: $in->tags,
            labels: $in->labels,
            attrs: $in->attrs,
            estimate: $in->estimate,
            done_count: $in->done_count,
            id: $id,
            created_at: $createdAt,
            priority: $in->priority,
            due_date: $in->due_date,
            note: $in->note,
        );
    }

    private function find(string $id): Task
    {
        if (!isset($this->tasks[$id])) {
            abort(404, 'task not found');
        }
        return $this->tasks[$id];
    }

    public function list(array $query): array
    {
        $out = [];
        foreach ($this->tasks as $task) {
            if (isset($query['status']) && $task->status !== $query['status']) {
                continue;
            }
            if (isset($query['search']) && !str_contains($task->title, $query['search'])) {
                continue;
            }
            if (isset($query['done']) && ($task->status === TaskStatus::Done) !== $query['done']) {
                continue;
            }
            $out[] = $task;
        }
        return isset($query['limit']) ? array_slice($out, 0, max(0, $query['limit'])) : $out;
    }

    public function create(NewTask $input): Task
    {
        $this->created++;
        $id = sprintf('00000000-0000-4000-8000-%012d', $this->created);
        return $this->tasks[$id] = self::task($input, $id, '2024-01-02T03:04:05Z');
    }

    public function get(string $id): Task
    {
        return $this->find($id);
    }

    public function update(string $id, NewTask $input): Task
    {
        $old = $this->find($id);
        return $this->tasks[$id] = self::task($input, $id, $old->created_at);
    }

    public function remove(string $id): void
    {
        $this->find($id);
        unset($this->tasks[$id]);
    }

    public function archive(string $id): Task
    {
        $task = $this->find($id);
        unset($this->tasks[$id]);
        return $task;
    }

    public function count(): int
    {
        return count($this->tasks);
    }

    public function ping(): void
    {
    }

    public function touch(): void
    {
    }

    public function echo(string $type, string $class): array
    {
        return [$type, $class];
    }
}

final class OrgsStub implements IOrgsService
{
    public function members(string $org_id): array
    {
        return [$org_id];
    }
}

final class MonitorStub implements IMonitorService
{
    public function check(): Health
    {
        return new Health(ok: true);
    }
}

final class ProbeStub implements IProbeService
{
    public function echo(Probe $input): Probe
    {
        return $input;
    }

    public function inspect(array $query): ProbeQuery
    {
        return new ProbeQuery(...$query);
    }

    public function crash(): void
    {
        throw new RuntimeException('s3cr3t-internal');
    }

    public function keys(Keys $input): Keys
    {
        return $input;
    }
}

final class GuardedStub implements IGuardedService
{
    public function both(Health $input): Health
    {
        return $input;
    }

    public function audited(): Health
    {
        return new Health(ok: true);
    }

    public function open(): Health
    {
        return new Health(ok: true);
    }
}

// The hooks, Laravel route middleware registered under the contract's names
// as the generated README shows (zarnStubMiddleware).
final class AuthMiddleware
{
    public function handle(Illuminate\Http\Request $request, Closure $next): mixed
    {
        if ($request->header('X-Key') !== 'letmein') {
            return response()->json(['error' => 'unauthorized'], 401);
        }
        return $next($request);
    }
}

final class AuditMiddleware
{
    public function handle(Illuminate\Http\Request $request, Closure $next): mixed
    {
        if ($request->header('X-Audit') === 'deny') {
            return response()->json(['error' => 'audit refused'], 403);
        }
        return $next($request);
    }
}

/** @return array<string, object> */
function zarnStubServices(): array
{
    return [
        ITasksService::class => new TasksStub(),
        IOrgsService::class => new OrgsStub(),
        IMonitorService::class => new MonitorStub(),
        IProbeService::class => new ProbeStub(),
        IGuardedService::class => new GuardedStub(),
    ];
}

/** @return array<string, class-string> the route middleware aliases */
function zarnStubMiddleware(): array
{
    return ['Auth' => AuthMiddleware::class, 'Audit' => AuditMiddleware::class];
}
