<?php

// A minimal Laravel application built from Debian's packages, in process:
// the application, the filesystem, view, translation, validation and
// foundation providers, an HTTP kernel with no bootstrappers and the
// generated routes file mounted with an empty prefix.
//
//   $app = zarnLaravel('/path/to/generated', [IUsersService::class => new Stub()]);
//   $response = $app->make(Illuminate\Contracts\Http\Kernel::class)->handle($request);
//
// Classes under App\ load from <generated>/app. Laravel's skeleton provides
// App\Http\Controllers\Controller; this file declares the same one.

declare(strict_types=1);

require_once 'Illuminate/autoload.php';

use Illuminate\Config\Repository;
use Illuminate\Contracts\Debug\ExceptionHandler;
use Illuminate\Foundation\Application;
use Illuminate\Support\Facades\Facade;
use Illuminate\Support\Facades\Route;

function zarnAutoload(string $generated): void
{
    static $registered = [];
    if (isset($registered[$generated])) {
        return;
    }
    $registered[$generated] = true;
    spl_autoload_register(static function (string $class) use ($generated): void {
        if (!str_starts_with($class, 'App\\')) {
            return;
        }
        $file = $generated . '/app/' . str_replace('\\', '/', substr($class, 4)) . '.php';
        if (is_file($file)) {
            require $file;
        }
    });
    if (!class_exists('App\\Http\\Controllers\\Controller', false)) {
        eval(<<<'PHP'
            namespace App\Http\Controllers;

            class Controller extends \Illuminate\Routing\Controller
            {
                use \Illuminate\Foundation\Auth\Access\AuthorizesRequests;
                use \Illuminate\Foundation\Bus\DispatchesJobs;
                use \Illuminate\Foundation\Validation\ValidatesRequests;
            }
            PHP);
    }
}

final class ZarnKernel extends Illuminate\Foundation\Http\Kernel
{
    protected $bootstrappers = [];
}

// Failures that never reach a controller (no route, wrong method) answer
// JSON; anything else is a fault of the harness and is rethrown.
final class ZarnExceptionHandler implements ExceptionHandler
{
    public function report(Throwable $e): void
    {
    }

    public function shouldReport(Throwable $e): bool
    {
        return false;
    }

    public function render($request, Throwable $e)
    {
        if ($e instanceof Symfony\Component\HttpKernel\Exception\HttpExceptionInterface) {
            return new Illuminate\Http\JsonResponse(['error' => $e->getMessage() ?: 'not found'], $e->getStatusCode());
        }
        return new Illuminate\Http\JsonResponse(['error' => get_class($e) . ': ' . $e->getMessage()], 500);
    }

    public function renderForConsole($output, Throwable $e): void
    {
        fwrite(STDERR, (string) $e);
    }
}

/** @param array<string, object> $services interface name => implementation */
function zarnLaravel(string $generated, array $services): Application
{
    zarnAutoload($generated);
    $app = new Application(sys_get_temp_dir());
    $app->instance('config', new Repository([
        'app' => ['locale' => 'en', 'fallback_locale' => 'en', 'debug' => true],
        'view' => ['paths' => [], 'compiled' => sys_get_temp_dir()],
    ]));
    $app->instance('path.lang', sys_get_temp_dir());
    Facade::clearResolvedInstances();
    Facade::setFacadeApplication($app);
    foreach ([
        Illuminate\Filesystem\FilesystemServiceProvider::class,
        Illuminate\View\ViewServiceProvider::class,
        Illuminate\Translation\TranslationServiceProvider::class,
        Illuminate\Validation\ValidationServiceProvider::class,
        Illuminate\Foundation\Providers\FoundationServiceProvider::class,
    ] as $provider) {
        $app->register($provider);
    }
    $app->singleton(Illuminate\Contracts\Http\Kernel::class, ZarnKernel::class);
    $app->singleton(ExceptionHandler::class, ZarnExceptionHandler::class);
    foreach ($services as $interface => $service) {
        $app->instance($interface, $service);
    }
    $app->boot();
    Route::prefix('')->group($generated . '/routes/api.php');
    return $app;
}
