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

    /** @param array<string, object> $services */
    protected function boot(array $services): void
    {
        $this->kernel = zarnLaravel(self::generated(), $services)->make(Kernel::class);
    }

    /** @return array{0: int, 1: mixed, 2: string} status, decoded JSON (null when empty), raw body */
    protected function call(string $method, string $uri, ?string $body = null): array
    {
        $request = Request::create($uri, $method, [], [], [], ['CONTENT_TYPE' => 'application/json'], $body);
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
        $this->assertStringContainsString($mentions, implode("\n", $json['details']), $raw);
    }
}
