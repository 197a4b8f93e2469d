<?php

declare(strict_types=1);

namespace App\Http\Zarn;

use Illuminate\Http\Request;
use Illuminate\Routing\Matching\MethodValidator;
use Illuminate\Routing\Matching\UriValidator;
use Illuminate\Routing\Route;

/**
 * A route of the contract, matched against the path as it was sent: segment
 * by segment, each segment percent-decoded exactly once. Laravel's own
 * routes match the decoded path, where "a%2Fb" has become two segments; here
 * it is one parameter, "a/b", and "%25" is "%".
 *
 * `php artisan route:cache` rebuilds every route as Laravel's own, which
 * answers 404 to a parameter holding "%2F"; everything else keeps working.
 */
final class ContractRoute extends Route
{
    /** @var list<string> the middleware the contract names for the action */
    private array $named = [];

    /**
     * Registers an action with Laravel's router (so the enclosing group's
     * prefix and middleware apply) and puts a contract route in its place.
     *
     * @param array{0: class-string, 1: string} $action
     */
    public static function add(string $method, string $uri, array $action): self
    {
        $router = app('router');
        $plain = $router->addRoute($method === 'GET' ? ['GET', 'HEAD'] : [$method], $uri, $action);
        $route = new self($plain->methods(), $plain->uri(), $plain->getAction());
        $route->setRouter($router)->setContainer(app());
        $route->wheres = $plain->wheres;
        $route->defaults = $plain->defaults;
        $router->getRoutes()->add($route);
        return $route;
    }

    /**
     * Puts the middleware the contract names for the action on the route,
     * in the contract's order: Laravel route middleware aliases.
     *
     * @param list<string> $names
     */
    public function guardedBy(array $names): self
    {
        $this->named = $names;
        $this->middleware($names);
        return $this;
    }

    /**
     * The route's middleware, where a contract's name the application did
     * not register becomes UnregisteredMiddleware, which fails the request.
     * Left to Laravel, an unknown name is taken for a class or, worse, for a
     * function: Pipeline calls a callable string, and Laravel's helpers
     * (auth, tap, with, ...) are functions, some of which run the action.
     */
    public function gatherMiddleware()
    {
        $known = $this->router->getMiddleware() + $this->router->getMiddlewareGroups();
        return array_map(
            fn ($m) => is_string($m) && in_array($m, $this->named, true) && !isset($known[$m])
                ? UnregisteredMiddleware::class . ':' . $m
                : $m,
            parent::gatherMiddleware(),
        );
    }

    public function matches(Request $request, $includingMethod = true)
    {
        $this->compileRoute();
        foreach (self::getValidators() as $validator) {
            if ($validator instanceof UriValidator) {
                if ($this->segmentValues($request) === null) {
                    return false;
                }
                continue;
            }
            if (!$includingMethod && $validator instanceof MethodValidator) {
                continue;
            }
            if (!$validator->matches($this, $request)) {
                return false;
            }
        }
        return true;
    }

    public function bind(Request $request)
    {
        $this->compileRoute();
        $this->parameters = $this->segmentValues($request) ?? [];
        $this->originalParameters = $this->parameters;
        return $this;
    }

    /**
     * The parameters of the path as sent, by name, or null when the path is
     * not this route's.
     *
     * @return array<string, string>|null
     */
    private function segmentValues(Request $request): ?array
    {
        $path = rtrim($request->getPathInfo(), '/');
        $sent = explode('/', str_starts_with($path, '/') ? substr($path, 1) : $path);
        $want = explode('/', trim($this->uri(), '/'));
        if (count($sent) !== count($want)) {
            return null;
        }
        $values = [];
        foreach ($want as $i => $segment) {
            $text = rawurldecode($sent[$i]);
            if (preg_match('/^\{(\w+)\??\}$/D', $segment, $m) === 1) {
                $where = $this->wheres[$m[1]] ?? null;
                // A parameter is text: bytes that are not UTF-8 name nothing here.
                if ($sent[$i] === '' || preg_match('//u', $text) !== 1
                    || ($where !== null && preg_match('#^(?:' . $where . ')$#Du', $text) !== 1)) {
                    return null;
                }
                $values[$m[1]] = $text;
            } elseif ($text !== $segment) {
                return null;
            }
        }
        return $values;
    }
}
