using Microsoft.AspNetCore.Http;
using Microsoft.AspNetCore.Mvc;
using Microsoft.AspNetCore.Mvc.Filters;
using Microsoft.Extensions.DependencyInjection;
using Microsoft.Extensions.Logging;
using ZarnGenerated.Runtime;

namespace ZarnGenerated.Middleware;

/// <summary>What a middleware hook answers instead of the action: a status and a JSON body.</summary>
public sealed class MiddlewareRefusal
{
    public int Status { get; }
    public object Body { get; }

    public MiddlewareRefusal(int status, object body)
    {
        Status = status;
        Body = body;
    }

    /// <summary>Refuses with status and {"error": message}.</summary>
    public static MiddlewareRefusal Error(int status, string message) => new(status, new ZarnError(message));
}

/// <summary>A middleware hook the contract names: it runs before the action reads its input, and
/// answers null to let the request through or a refusal to answer it.</summary>
public interface IZarnMiddleware
{
    Task<MiddlewareRefusal?> Handle(HttpContext context);
}

/// <summary>Runs an action's middleware hooks, in the contract's order, before model binding and before
/// the body is read. A hook that is not registered answers 500, never an open action.</summary>
[AttributeUsage(AttributeTargets.Method, AllowMultiple = false)]
public sealed class ZarnMiddlewareAttribute : Attribute, IAsyncResourceFilter
{
    private readonly Type[] _hooks;

    public ZarnMiddlewareAttribute(params Type[] hooks)
    {
        _hooks = hooks;
    }

    public async Task OnResourceExecutionAsync(ResourceExecutingContext context, ResourceExecutionDelegate next)
    {
        foreach (var type in _hooks)
        {
            if (context.HttpContext.RequestServices.GetService(type) is not IZarnMiddleware hook)
            {
                var logger = context.HttpContext.RequestServices.GetRequiredService<ILoggerFactory>()
                    .CreateLogger("ZarnGenerated.Middleware");
                logger.LogError("middleware {Middleware} has no registered {Interface}: the request is refused",
                    ZarnMiddlewareHooks.NameOf(type), type.Name);
                context.Result = ZarnResults.Internal();
                return;
            }
            var refusal = await hook.Handle(context.HttpContext);
            if (refusal is not null)
            {
                context.Result = new JsonResult(refusal.Body) { StatusCode = refusal.Status };
                return;
            }
        }
        await next();
    }
}
