// The conformance server: the generated controllers, served with the stub
// services. The generated tree has no entry point of its own; this is the
// one an application writes.
using Microsoft.AspNetCore.Mvc;
using ZarnGenerated.Services;
using ZarnGenerated.Stubs;

var builder = WebApplication.CreateBuilder(args);
builder.Services.AddSingleton<ITasksService, TasksService>();
builder.Services.AddSingleton<IOrgsService, OrgsService>();
builder.Services.AddSingleton<IMonitorService, MonitorService>();
builder.Services.AddControllers().ConfigureApiBehaviorOptions(options =>
{
    // Every request that does not fit the contract answers the same 400,
    // naming the fields but never echoing the values sent.
    options.InvalidModelStateResponseFactory = context =>
    {
        var details = context.ModelState
            .Where(entry => entry.Value is { Errors.Count: > 0 })
            .Select(entry => new { field = entry.Key, message = "invalid or missing" })
            .ToArray();
        return new BadRequestObjectResult(new { error = "Validation failed", details });
    };
});

var app = builder.Build();
app.MapControllers();
app.Run();
