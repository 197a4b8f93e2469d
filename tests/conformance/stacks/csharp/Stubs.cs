// Stub services of the conformance scenario: tasks in memory, in creation
// order, the small modules beside them, and the two middleware hooks.
using System.Globalization;
using Microsoft.AspNetCore.Http;
using ZarnGenerated.Middleware;
using ZarnGenerated.Models;
using ZarnGenerated.Services;

namespace ZarnGenerated.Stubs;

public class TasksService : ITasksService
{
    private static readonly DateTimeOffset CreatedAt = DateTimeOffset.Parse("2024-01-02T03:04:05Z", CultureInfo.InvariantCulture);
    private readonly List<Task2> _tasks = new();
    private readonly object _lock = new();
    private long _created;

    public Task<List<Task2>> List(TaskQuery query)
    {
        lock (_lock)
        {
            IEnumerable<Task2> found = _tasks;
            if (query.Status is { } status)
                found = found.Where(t => t.Status == status);
            if (query.Search is { } search)
                found = found.Where(t => t.Title.Contains(search, StringComparison.Ordinal));
            if (query.Done is { } done)
                found = found.Where(t => (t.Status == TaskStatus2.Done) == done);
            if (query.Limit is { } limit)
                found = found.Take((int)Math.Clamp(limit, 0, int.MaxValue));
            return Task.FromResult(found.ToList());
        }
    }

    public Task<Task2> Create(NewTask input)
    {
        lock (_lock)
        {
            _created++;
            var task = Stored(input, $"00000000-0000-4000-8000-{_created:D12}", CreatedAt);
            _tasks.Add(task);
            return Task.FromResult(task);
        }
    }

    public Task<Task2> Get(string Id)
    {
        lock (_lock)
        {
            return Task.FromResult(_tasks[IndexOf(Id)]);
        }
    }

    public Task<Task2> Update(string Id, NewTask input)
    {
        lock (_lock)
        {
            int i = IndexOf(Id);
            _tasks[i] = Stored(input, _tasks[i].Id, _tasks[i].CreatedAt);
            return Task.FromResult(_tasks[i]);
        }
    }

    public Task Remove(string Id)
    {
        lock (_lock)
        {
            _tasks.RemoveAt(IndexOf(Id));
            return Task.CompletedTask;
        }
    }

    public Task<Task2> Archive(string Id)
    {
        lock (_lock)
        {
            int i = IndexOf(Id);
            var task = _tasks[i];
            _tasks.RemoveAt(i);
            return Task.FromResult(task);
        }
    }

    public Task<long> Count()
    {
        lock (_lock)
        {
            return Task.FromResult((long)_tasks.Count);
        }
    }

    public Task Ping() => Task.CompletedTask;

    public Task Touch() => Task.CompletedTask;

    public Task<List<string>> Echo(string Type, string Class) => Task.FromResult(new List<string> { Type, Class });

    private int IndexOf(string id)
    {
        int i = _tasks.FindIndex(t => t.Id == id);
        if (i < 0) throw new ServiceException(404, "task not found");
        return i;
    }

    private static Task2 Stored(NewTask input, string id, DateTimeOffset createdAt) =>
        new(input.Title, input.Status, input.Priority, input.DueDate, input.StartsAt, input.Tags, input.Labels,
            input.Attrs, input.Estimate, input.DoneCount, input.Note, id, createdAt);
}

public class OrgsService : IOrgsService
{
    public Task<List<string>> Members(string OrgId) => Task.FromResult(new List<string> { OrgId });
}

public class MonitorService : IMonitorService
{
    public Task<Health> Check() => Task.FromResult(new Health(true));
}

public class ProbeService : IProbeService
{
    public Task<Probe> Echo(Probe input) => Task.FromResult(input);

    public Task<ProbeQuery> Inspect(ProbeQuery query) => Task.FromResult(query);

    public Task Crash() => throw new InvalidOperationException("s3cr3t-internal");

    public Task<Keys> Keys(Keys input) => Task.FromResult(input);
}

public class GuardedService : IGuardedService
{
    public Task<Health> Both(Health input) => Task.FromResult(input);

    public Task<Health> Audited() => Task.FromResult(new Health(true));

    public Task<Health> Open() => Task.FromResult(new Health(true));
}

// Auth: only a request with the key passes.
public class AuthHook : IAuthMiddleware
{
    public Task<MiddlewareRefusal?> Handle(HttpContext context) =>
        Task.FromResult(context.Request.Headers["X-Key"] == "letmein" ? null : MiddlewareRefusal.Error(401, "unauthorized"));
}

// Audit: a request that asks to be denied is.
public class AuditHook : IAuditMiddleware
{
    public Task<MiddlewareRefusal?> Handle(HttpContext context) =>
        Task.FromResult(context.Request.Headers["X-Audit"] == "deny" ? MiddlewareRefusal.Error(403, "audit refused") : null);
}
