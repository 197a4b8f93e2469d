<?php

// A minimal Laravel application built from Debian's packages, in process:
// the application, the filesystem, log, view, translation, validation and
// foundation providers, an HTTP kernel with no bootstrappers, Laravel's
// exception handler and the generated routes file mounted with an empty
// prefix, wired as the generated README says.
//
//   $app = zarnLaravel('/path/to/generated', [IUsersService::class => new Stub()], ['Auth' => AuthHook::class]);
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

// The application's HTTP kernel. The route middleware aliases are set the
// way the generated README shows for app/Http/Kernel.php ($routeMiddleware,
// which Laravel 10 calls $middlewareAliases); zarnLaravel fills them in per
// application.
final class ZarnKernel extends Illuminate\Foundation\Http\Kernel
{
    protected $bootstrappers = [];

    /** @var array<string, class-string> */
    public static array $aliases = [];

    public function __construct(Illuminate\Contracts\Foundation\Application $app, Illuminate\Routing\Router $router)
    {
        if (property_exists($this, 'middlewareAliases')) {
            $this->middlewareAliases = self::$aliases;
        } else {
            $this->routeMiddleware = self::$aliases;
        }
        parent::__construct($app, $router);
    }
}

// Laravel's own exception handler, with the renderer the generated README
// has app/Exceptions/Handler.php register; reports go to standard error.
final class ZarnExceptionHandler extends Illuminate\Foundation\Exceptions\Handler
{
    public function register()
    {
        $this->renderable(fn (\Throwable $e, $request) => \App\Http\Zarn\Answer::render($e, $request));
    }
}

/**
 * @param array<string, object|class-string> $services interface name => implementation
 * @param array<string, class-string> $middleware route middleware alias => class
 */
function zarnLaravel(string $generated, array $services, array $middleware = []): Application
{
    zarnAutoload($generated);
    $app = new Application(sys_get_temp_dir());
    $app->instance('config', new Repository([
        'app' => ['locale' => 'en', 'fallback_locale' => 'en', 'debug' => true],
        'view' => ['paths' => [], 'compiled' => sys_get_temp_dir()],
        'logging' => [
            'default' => 'stderr',
            'channels' => ['stderr' => [
                'driver' => 'monolog',
                'handler' => Monolog\Handler\StreamHandler::class,
                'with' => ['stream' => getenv('ZARN_LOG') ?: 'php://stderr'],
            ]],
        ],
    ]));
    $app->instance('path.lang', sys_get_temp_dir());
    Facade::clearResolvedInstances();
    Facade::setFacadeApplication($app);
    foreach ([
        Illuminate\Filesystem\FilesystemServiceProvider::class,
        Illuminate\Log\LogServiceProvider::class,
        Illuminate\View\ViewServiceProvider::class,
        Illuminate\Translation\TranslationServiceProvider::class,
        Illuminate\Validation\ValidationServiceProvider::class,
        Illuminate\Foundation\Providers\FoundationServiceProvider::class,
    ] as $provider) {
        $app->register($provider);
    }
    ZarnKernel::$aliases = $middleware;
    $app->singleton(Illuminate\Contracts\Http\Kernel::class, ZarnKernel::class);
    $app->singleton(ExceptionHandler::class, ZarnExceptionHandler::class);
    foreach ($services as $interface => $service) {
        if (is_string($service)) {
            $app->bind($interface, $service);  // as the README binds an implementation
        } else {
            $app->instance($interface, $service);
        }
    }
    $app->boot();
    Route::prefix('')->group($generated . '/routes/api.php');
    return $app;
}
