// Stub services of the conformance scenario: tasks in memory, in creation
// order, and the small modules beside them.
using System.Globalization;
using ZarnGenerated.Models;
using ZarnGenerated.Services;

namespace ZarnGenerated.Stubs;

public class TasksService : ITasksService
{
    private static readonly DateTimeOffset CreatedAt = DateTimeOffset.Parse("2024-01-02T03:04:05Z", CultureInfo.InvariantCulture);
    private readonly List<Task_> _tasks = new();
    private readonly object _lock = new();
    private long _created;

    public Task<List<Task_>> List(Dictionary<string, string> query)
    {
        query ??= new Dictionary<string, string>();  // no query string at all
        lock (_lock)
        {
            IEnumerable<Task_> found = _tasks;
            if (query.TryGetValue("status", out var status))
                found = found.Where(t => WireValue(t.Status) == status);
            if (query.TryGetValue("search", out var search))
                found = found.Where(t => t.Title.Contains(search, StringComparison.Ordinal));
            if (query.TryGetValue("done", out var done))
            {
                bool wantDone = done == "true";
                found = found.Where(t => (t.Status == TaskStatus_.Done) == wantDone);
            }
            if (query.TryGetValue("limit", out var limit) && int.TryParse(limit, out var n))
                found = found.Take(n);
            return Task.FromResult(found.ToList());
        }
    }

    public Task<Task_> Create(NewTask input)
    {
        lock (_lock)
        {
            _created++;
            var task = Stored(input, $"00000000-0000-4000-8000-{_created:D12}", CreatedAt);
            _tasks.Add(task);
            return Task.FromResult(task);
        }
    }

    public Task<Task_> Get(string Id)
    {
        lock (_lock)
        {
            return Task.FromResult(_tasks[IndexOf(Id)]);
        }
    }

    public Task<Task_> Update(string Id, NewTask input)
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

    public Task<Task_> Archive(string Id)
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

    private static Task_ Stored(NewTask input, string id, DateTimeOffset createdAt) =>
        new(input.Title, input.Status, input.Priority, input.DueDate, input.StartsAt, input.Tags, input.Labels,
            input.Attrs, input.Estimate, input.DoneCount, input.Note, id, createdAt);

    private static string WireValue(TaskStatus_ status) => status switch
    {
        TaskStatus_.Todo => "todo",
        TaskStatus_.InProgress => "in_progress",
        _ => "done",
    };
}

public class OrgsService : IOrgsService
{
    public Task<List<string>> Members(string OrgId) => Task.FromResult(new List<string> { OrgId });
}

public class MonitorService : IMonitorService
{
    public Task<Health> Check() => Task.FromResult(new Health(true));
}
