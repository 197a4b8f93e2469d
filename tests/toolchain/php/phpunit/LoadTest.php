<?php

declare(strict_types=1);

use Illuminate\Support\Facades\Route;

/**
 * Any generated tree: every file declares its class and links (parents,
 * interfaces, overridden methods), every route reaches a controller method,
 * every action answers through the kernel with the error shape when its
 * service fails (services here are stand-ins that throw), and the OpenAPI
 * document's route answers the document.
 */
final class LoadTest extends KernelTestCase
{
    /** @return list<string> class names of the files under app/ */
    private static function classes(): array
    {
        $root = self::generated() . '/app';
        $out = [];
        $files = new RecursiveIteratorIterator(new RecursiveDirectoryIterator($root, FilesystemIterator::SKIP_DOTS));
        foreach ($files as $file) {
            $rel = substr($file->getPathname(), strlen($root) + 1, -strlen('.php'));
            $out[] = 'App\\' . str_replace('/', '\\', $rel);
        }
        sort($out);
        return $out;
    }

    /** A class implementing a service interface whose every method throws. */
    private static function standIn(string $interface): object
    {
        $methods = '';
        foreach ((new ReflectionClass($interface))->getMethods() as $m) {
            $params = [];
            foreach ($m->getParameters() as $p) {
                $params[] = self::typeText($p->getType()) . ' $' . $p->getName();
            }
            $methods .= sprintf(
                "public function %s(%s): %s { throw new \\RuntimeException('stand-in'); }\n",
                $m->getName(),
                implode(', ', $params),
                self::typeText($m->getReturnType()),
            );
        }
        $class = 'StandIn' . md5($interface);
        if (!class_exists($class, false)) {
            eval("final class $class implements \\$interface {\n$methods}");
        }
        return new $class();
    }

    private static function typeText(?ReflectionType $type): string
    {
        if (!$type instanceof ReflectionNamedType) {
            return (string) $type;
        }
        $name = $type->isBuiltin() ? $type->getName() : '\\' . $type->getName();
        return ($type->allowsNull() && $type->getName() !== 'mixed' ? '?' : '') . $name;
    }

    public function testEveryFileDeclaresItsClass(): void
    {
        $classes = self::classes();
        $this->assertNotEmpty($classes);
        foreach ($classes as $class) {
            $this->assertTrue(
                class_exists($class) || interface_exists($class) || enum_exists($class),
                "$class is not declared by its file",
            );
        }
    }

    public function testEveryModelReadsAnEmptyObject(): void
    {
        foreach (self::classes() as $class) {
            if (!method_exists($class, 'fromJson')) {
                continue;
            }
            try {
                $model = $class::fromJson(new stdClass());
                $this->assertIsString(json_encode($model, JSON_THROW_ON_ERROR), $class);
            } catch (App\Models\Zarn\InvalidInput $e) {
                $this->assertNotEmpty($e->details, $class);
                foreach ($e->details as $detail) {
                    $this->assertStringStartsWith('is required (', $detail['message'], $class);
                }
            }
        }
    }

    public function testEveryRouteAnswersWithTheErrorShape(): void
    {
        $services = [];
        foreach (self::classes() as $class) {
            if (str_starts_with($class, 'App\\Services\\')) {
                $services[$class] = self::standIn($class);
            }
        }
        $this->boot($services);
        $routes = Route::getRoutes()->getRoutes();
        $this->assertNotEmpty($routes);
        foreach ($routes as $route) {
            [$controller, $method] = explode('@', $route->getActionName());
            $this->assertTrue(method_exists($controller, $method), "$controller::$method");
            // Path parameters get a value; literal text is sent percent-encoded.
            $uri = preg_replace_callback(
                '/\{[^}]+\}|[^\/{}]+/',
                static fn (array $m): string => $m[0][0] === '{' ? 'p1' : rawurlencode($m[0]),
                $route->uri(),
            );
            $verb = $route->methods()[0];
            if ($controller === App\Http\Zarn\OpenApiDocument::class) {
                [$status, $json, $raw] = $this->call('GET', '/' . ltrim($uri, '/'));
                $this->assertSame(200, $status, "GET /$uri");
                $this->assertSame(App\Http\Zarn\OpenApiDocument::JSON, $raw);
                $this->assertSame('3.0.3', $json['openapi'] ?? null, "GET /$uri");
                continue;
            }
            [$status, $json, $raw] = $this->call($verb, '/' . ltrim($uri, '/'), '{}');
            $this->assertContains($status, [400, 500], "$verb /$uri: $raw");
            $this->assertIsString($json['error'] ?? null, "$verb /$uri: $raw");
            // A failing service (or a middleware alias this test does not
            // register) answers without the exception's text.
            if ($status === 500) {
                $this->assertSame('internal server error', $json['error'], "$verb /$uri: $raw");
            }
        }
    }
}
