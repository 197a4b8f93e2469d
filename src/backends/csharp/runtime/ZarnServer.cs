using Microsoft.AspNetCore.Builder;
using Microsoft.AspNetCore.Diagnostics;
using Microsoft.AspNetCore.Http;
using Microsoft.AspNetCore.WebUtilities;
using Microsoft.Extensions.DependencyInjection;
using ZarnGenerated.Middleware;
using ZarnGenerated.Runtime;

namespace ZarnGenerated;

/// <summary>Installs the generated API in an ASP.NET Core application: builder.Services.AddZarn() and
/// app.MapZarn().</summary>
public static class ZarnServer
{
    /// <summary>Adds the generated controllers. Register the services and the middleware hooks too.</summary>
    public static IMvcBuilder AddZarn(this IServiceCollection services) => services.AddControllers();

    /// <summary>Checks that every middleware hook the contract names is registered (the application does
    /// not start otherwise), installs the error answers of every zarn server (404, 405 with Allow, 500
    /// that never sends the failure's text, all as {"error": ...}) and maps the controllers.</summary>
    public static WebApplication MapZarn(this WebApplication app)
    {
        var registered = app.Services.GetRequiredService<IServiceProviderIsService>();
        var missing = new List<(string Name, Type Hook)>();
        foreach (var hook in ZarnMiddlewareHooks.All)
        {
            if (!registered.IsService(hook.Hook)) missing.Add(hook);
        }
        if (missing.Count > 0)
        {
            var names = new List<string>();
            foreach (var (name, hook) in missing) names.Add(name + " (" + hook.Name + ")");
            throw new InvalidOperationException("zarn: no hook is registered for the middleware " +
                string.Join(", ", names) + "; register one per interface, e.g. builder.Services.AddSingleton<" +
                missing[0].Hook.Name + ", YourHook>()");
        }
        // The exception handler logs the failure; the answer never carries its text.
        // A body the server refused to read (too large, cut off) keeps its own status.
        app.UseExceptionHandler(errors => errors.Run(context =>
            context.Features.Get<IExceptionHandlerFeature>()?.Error is BadHttpRequestException bad
                ? Write(context.Response, bad.StatusCode, null)
                : Write(context.Response, 500, "internal server error")));
        // Routing answers an unknown path 404 and a known one with another method 405 (with Allow),
        // both without a body.
        app.UseStatusCodePages(context => Write(context.HttpContext.Response, context.HttpContext.Response.StatusCode, null));
        app.MapControllers();
        return app;
    }

    private static Task Write(HttpResponse response, int status, string? message)
    {
        message ??= status switch
        {
            404 => "not found",
            405 => "method not allowed",
            415 => "unsupported media type",
            _ => ReasonPhrases.GetReasonPhrase(status).ToLowerInvariant(),
        };
        response.StatusCode = status;
        return response.WriteAsJsonAsync(new ZarnError(message.Length == 0 ? "request failed" : message));
    }
}
