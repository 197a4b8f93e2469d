// The conformance server: the generated controllers, served with the stub
// services and hooks, wired as the generated README shows. The generated
// tree has no entry point of its own; this is the one an application writes.
using ZarnGenerated;
using ZarnGenerated.Middleware;
using ZarnGenerated.Services;
using ZarnGenerated.Stubs;

var builder = WebApplication.CreateBuilder(args);
builder.Services.AddSingleton<ITasksService, TasksService>();
builder.Services.AddSingleton<IOrgsService, OrgsService>();
builder.Services.AddSingleton<IMonitorService, MonitorService>();
builder.Services.AddSingleton<IProbeService, ProbeService>();
builder.Services.AddSingleton<IGuardedService, GuardedService>();
builder.Services.AddSingleton<IAuthMiddleware, AuthHook>();
builder.Services.AddSingleton<IAuditMiddleware, AuditHook>();
builder.Services.AddZarn();

var app = builder.Build();
app.MapZarn();
app.Run();
