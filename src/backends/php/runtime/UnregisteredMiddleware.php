<?php

declare(strict_types=1);

namespace App\Http\Zarn;

use Closure;
use Illuminate\Http\Request;

/**
 * Stands for a middleware the contract names but the application did not
 * register as a route middleware alias: it fails every request of the
 * route (500, reported to Laravel's log), so the action never runs
 * unguarded.
 */
final class UnregisteredMiddleware
{
    public function handle(Request $request, Closure $next, string $name): never
    {
        throw new \LogicException('route middleware [' . $name . '] is not registered: '
            . 'add the alias to the application (see the generated README, Middleware)');
    }
}
