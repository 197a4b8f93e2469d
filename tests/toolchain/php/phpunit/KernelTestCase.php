<?php

declare(strict_types=1);

use Illuminate\Contracts\Http\Kernel;
use Illuminate\Http\Request;
use PHPUnit\Framework\TestCase;

/** Requests through the Laravel kernel of a fresh application per test. */
abstract class KernelTestCase extends TestCase
{
    protected Kernel $kernel;

    protected static function generated(): string
    {
        return (string) getenv('ZARN_GENERATED');
    }

    /**
     * @param array<string, object> $services
     * @param array<string, class-string> $middleware route middleware aliases
     */
    protected function boot(array $services, array $middleware = []): void
    {
        $this->kernel = zarnLaravel(self::generated(), $services, $middleware)->make(Kernel::class);
    }

    /**
     * @param array<string, string> $server extra server variables (HTTP_X_KEY => ...)
     * @return array{0: int, 1: mixed, 2: string} status, decoded JSON (null when empty), raw body
     */
    protected function call(string $method, string $uri, ?string $body = null, array $server = []): array
    {
        $server += ['CONTENT_TYPE' => 'application/json'];
        $request = Request::create($uri, $method, [], [], [], $server, $body);
        $response = $this->kernel->handle($request);
        $raw = (string) $response->getContent();
        return [$response->getStatusCode(), $raw === '' ? null : json_decode($raw, true), $raw];
    }

    /** Asserts a 400 answer with the error shape every stack shares. */
    protected function assertInvalid(array $answer, string $mentions): void
    {
        [$status, $json, $raw] = $answer;
        $this->assertSame(400, $status, $raw);
        $this->assertSame('Validation failed', $json['error'] ?? null, $raw);
        $this->assertNotEmpty($json['details'] ?? [], $raw);
        $this->assertStringContainsString($mentions, self::details($json), $raw);
    }

    /** The details of a 400 answer as lines of "path: message". */
    protected static function details(array $json): string
    {
        return implode("\n", array_map(static fn (array $d): string => $d['path'] . ': ' . $d['message'], $json['details']));
    }
}
