<?php

declare(strict_types=1);

use Illuminate\Support\Facades\Route;

/**
 * A Laravel application wired as the generated README (ZARN_README) says:
 * its tree copied in, the service and middleware files it shows, its
 * bindings and aliases. The README's service answers 501 from every
 * action it reaches; its middleware refuses a request without the key.
 */
final class WiringTest extends KernelTestCase
{
    public function testTheReadmesWiringServes(): void
    {
        $readme = (string) file_get_contents((string) getenv('ZARN_README'));
        // The bindings the README writes out (the commented ones are for the user to add).
        preg_match_all('/^\$this->app->bind\(\\\\(\S+)::class, \\\\(\S+)::class\);$/m', $readme, $binds, PREG_SET_ORDER);
        $this->assertNotEmpty($binds, 'the README binds no service');
        $services = [];
        foreach ($binds as [, $interface, $implementation]) {
            $services[$interface] = $implementation;
        }
        // The aliases it registers, for the middleware classes the application has.
        $aliases = [];
        if (preg_match('/^protected \$routeMiddleware = \[\n(.*?)^\];$/ms', $readme, $block)) {
            preg_match_all("/'([^']+)' => \\\\(\S+)::class,/", $block[1], $lines, PREG_SET_ORDER);
            foreach ($lines as [, $name, $class]) {
                if (class_exists($class)) {
                    $aliases[$name] = $class;
                }
            }
        }
        $this->boot($services, $aliases);

        $reached = 0;
        foreach (Route::getRoutes()->getRoutes() as $route) {
            [$controller] = explode('@', $route->getActionName());
            $constructor = (new ReflectionClass($controller))->getConstructor();
            $interface = $constructor?->getParameters()[0]?->getType()?->getName();
            if (!isset($services[$interface])) {
                continue;
            }
            $uri = '/' . ltrim((string) preg_replace('/\{[^}]+\}/', 'p1', $route->uri()), '/');
            $verb = $route->methods()[0];
            $guards = $route->middleware();
            $unknown = array_diff($guards, array_keys($aliases));
            [$status, $json, $raw] = $this->call($verb, $uri, '{}', ['HTTP_X_KEY' => 'expected']);
            if ($unknown !== []) {
                $this->assertSame([500, 'internal server error'], [$status, $json['error'] ?? null], "$verb $uri: $raw");
                continue;
            }
            $this->assertContains($status, [400, 501], "$verb $uri: $raw");
            if ($status === 501) {
                $this->assertSame('not implemented', $json['error'] ?? null, "$verb $uri: $raw");
                ++$reached;
            }
            if ($guards !== []) {
                [$status, $json, $raw] = $this->call($verb, $uri, '{}');
                $this->assertSame([401, 'unauthorized'], [$status, $json['error'] ?? null], "$verb $uri without the key: $raw");
            }
        }
        $this->assertGreaterThan(0, $reached, 'no action reached the README service');
    }
}
