<?php

declare(strict_types=1);

/**
 * The conformance contract's tree with the stack's stub services, through
 * the kernel: the wire rules every stack answers by.
 */
final class ConformanceTest extends KernelTestCase
{
    private const NEW_TASK = '{"title":"Write","startsAt":"2024-05-06T07:08:09+02:00","tags":["a"],'
        . '"labels":{},"attrs":[{"x":1},{}]}';

    protected function setUp(): void
    {
        $this->boot(zarnStubServices());
    }

    public function testCreateFillsDefaultsAndLeavesOptionalsAbsent(): void
    {
        [$status, , $raw] = $this->call('POST', '/api/tasks', self::NEW_TASK);
        $this->assertSame(201, $status, $raw);
        $this->assertSame(
            '{"title":"Write","status":"todo","startsAt":"2024-05-06T07:08:09+02:00","tags":["a"],"labels":{},'
            . '"attrs":[{"x":1},{}],"estimate":1.5,"done_count":0,'
            . '"id":"00000000-0000-4000-8000-000000000001","createdAt":"2024-01-02T03:04:05Z"}',
            $raw,
        );
        $full = '{"title":"B","status":"in_progress","priority":"high","due_date":"2024-02-29",'
            . '"startsAt":"2024-05-06T07:08:09Z","tags":[],"labels":{"k":"v"},"attrs":[],"estimate":2,'
            . '"done_count":3,"note":"n","extra":1}';
        [$status, $json] = $this->call('POST', '/api/tasks', $full);
        $this->assertSame(201, $status);
        $this->assertSame(['in_progress', 'high', '2024-02-29', ['k' => 'v'], 'n'],
            [$json['status'], $json['priority'], $json['due_date'], $json['labels'], $json['note']]);
        $this->assertArrayNotHasKey('extra', $json);
    }

    public function testStatusCodesAndEmptyBodies(): void
    {
        $this->call('POST', '/api/tasks', self::NEW_TASK);
        $id = '00000000-0000-4000-8000-000000000001';
        $cases = [
            ['GET', "/api/tasks/$id", 200],
            ['PUT', "/api/tasks/$id", 200],
            ['GET', '/api/count', 200, '1'],
            ['POST', '/api/ping', 201, ''],
            ['GET', '/api/touch', 200, ''],
            ['GET', '/api/echo/type/class', 200, '["type","class"]'],
            ['GET', '/orgs/o%201/members', 200, '["o 1"]'],
            ['GET', '/orgs/a%2Fb%25/members', 200, '["a\\/b%"]'],
            ['GET', '/orgs/%FF/members', 404, '{"error":"not found"}'],
            ['GET', '/api/tasks/x/archive', 405, '{"error":"method not allowed"}'],
            ['GET', '/health/', 200, '{"ok":true}'],
            ['DELETE', "/api/tasks/$id/archive", 200],
            ['DELETE', "/api/tasks/$id", 404, '{"error":"task not found"}'],
            ['GET', "/api/tasks/$id", 404, '{"error":"task not found"}'],
            ['GET', '/api/tasks', 200, '[]'],
        ];
        foreach ($cases as $case) {
            [$method, $uri, $want] = $case;
            [$status, , $raw] = $this->call($method, $uri, $method === 'PUT' ? self::NEW_TASK : null);
            $this->assertSame($want, $status, "$method $uri: $raw");
            if (isset($case[3])) {
                $this->assertSame($case[3], $raw, "$method $uri");
            }
        }
        $this->call('POST', '/api/tasks', self::NEW_TASK);
        [$status, , $raw] = $this->call('DELETE', '/api/tasks/00000000-0000-4000-8000-000000000002');
        $this->assertSame([204, ''], [$status, $raw]);
    }

    public function testQueryFilters(): void
    {
        $this->call('POST', '/api/tasks', self::NEW_TASK);
        $this->call('POST', '/api/tasks', str_replace('"Write"', '"Read","status":"done"', self::NEW_TASK));
        $titles = fn (string $q): array => array_column($this->call('GET', '/api/tasks' . $q)[1], 'title');
        $this->assertSame(['Write', 'Read'], $titles(''));
        $this->assertSame(['Read'], $titles('?status=done'));
        $this->assertSame(['Read'], $titles('?done=true'));
        $this->assertSame(['Write'], $titles('?done=false&search=Wr'));
        $this->assertSame(['Write'], $titles('?limit=1'));
        $this->assertInvalid($this->call('GET', '/api/tasks?limit=many'), 'limit');
        $this->assertInvalid($this->call('GET', '/api/tasks?status=later'), 'status');
    }

    public function testValidationFailures(): void
    {
        $cases = [
            ['{bad', ': malformed JSON'],
            ['{"title":"x"}', 'startsAt: is required'],
            [str_replace('"Write"', '"W","status":"later"', self::NEW_TASK), 'status'],
            [str_replace('"a"]', '"a"],"due_date":"2024-02-30"', self::NEW_TASK), 'due_date'],
            [str_replace('+02:00', '', self::NEW_TASK), 'startsAt'],
            [str_replace('"tags":["a"]', '"tags":"a"', self::NEW_TASK), 'tags'],
            [str_replace('{"x":1}', '{"x":"1"}', self::NEW_TASK), 'attrs[0].x'],
        ];
        foreach ($cases as [$body, $mentions]) {
            $answer = $this->call('POST', '/api/tasks', $body);
            $this->assertInvalid($answer, $mentions);
            $this->assertStringNotContainsString('later', self::details($answer[1]));
        }
    }

    /**
     * A middleware alias the application did not register fails its routes
     * with 500 and the action never runs; the routes that name no
     * middleware keep answering. "Auth" is also the name of Laravel's auth()
     * helper, which Laravel's pipeline would call as the middleware.
     */
    public function testAnUnregisteredMiddlewareNeverLeavesARouteOpen(): void
    {
        $log = tempnam(sys_get_temp_dir(), 'zarn-log');
        $before = getenv('ZARN_LOG');
        putenv("ZARN_LOG=$log");
        try {
            $this->boot(zarnStubServices());
            $cases = [
                ['POST', '/guarded/both', '{"ok":true}', 500, '{"error":"internal server error"}'],
                ['GET', '/guarded/audited', null, 500, '{"error":"internal server error"}'],
                ['GET', '/guarded/open', null, 200, '{"ok":true}'],
            ];
            foreach ($cases as [$method, $uri, $body, $status, $want]) {
                [$got, , $raw] = $this->call($method, $uri, $body, ['HTTP_X_KEY' => 'letmein']);
                $this->assertSame([$status, $want], [$got, $raw], "$method $uri");
            }
            $this->assertStringContainsString('route middleware [Auth] is not registered', (string) file_get_contents($log));
        } finally {
            putenv($before === false ? 'ZARN_LOG' : "ZARN_LOG=$before");
            unlink($log);
        }
    }

    /** The hooks run in the contract's order, before the body is read, on the actions that name them. */
    public function testMiddlewareRunInOrderBeforeTheBody(): void
    {
        $this->boot(zarnStubServices(), zarnStubMiddleware());
        $cases = [
            [[], '{"ok": ', 401, '{"error":"unauthorized"}'],
            [['HTTP_X_AUDIT' => 'deny'], '{"ok":true}', 401, '{"error":"unauthorized"}'],
            [['HTTP_X_KEY' => 'letmein', 'HTTP_X_AUDIT' => 'deny'], '{"ok":true}', 403, '{"error":"audit refused"}'],
            [['HTTP_X_KEY' => 'letmein'], '{"ok":true}', 201, '{"ok":true}'],
        ];
        foreach ($cases as [$headers, $body, $status, $want]) {
            [$got, , $raw] = $this->call('POST', '/guarded/both', $body, $headers);
            $this->assertSame([$status, $want], [$got, $raw], json_encode($headers));
        }
    }

    /** Answer renders the contract's routes and routing; a route of the application's own keeps Laravel's answer. */
    public function testTheApplicationsOwnRoutesKeepLaravelsAnswer(): void
    {
        $this->boot(zarnStubServices());
        Illuminate\Support\Facades\Route::get('/own', static fn () => throw new LogicException('own failure'));
        [$status, , $raw] = $this->call('GET', '/own');
        $this->assertSame(500, $status);
        // Laravel's own page (Laravel 10's debug page mentions the words, in its scripts).
        $this->assertNotSame('{"error":"internal server error"}', $raw);
        $this->assertStringContainsString('own failure', $raw);
        $this->assertSame([404, '{"error":"not found"}'], array_values(array_diff_key($this->call('GET', '/nowhere'), [1 => 0])));
    }

    /** The document's route needs no hook and answers other methods as any path does. */
    public function testTheOpenApiDocumentIsServed(): void
    {
        $this->boot(zarnStubServices(), zarnStubMiddleware());
        $response = $this->kernel->handle(Illuminate\Http\Request::create('/openapi.json', 'GET'));
        $this->assertSame(200, $response->getStatusCode());
        $this->assertSame('application/json', $response->headers->get('Content-Type'));
        $this->assertSame(App\Http\Zarn\OpenApiDocument::JSON, $response->getContent());
        $keys = json_decode(App\Http\Zarn\OpenApiDocument::JSON)->paths->{'/probe/keys'}->post->requestBody;
        $this->assertSame('#/components/schemas/Keys', $keys->content->{'application/json'}->schema->{'$ref'});
        $response = $this->kernel->handle(Illuminate\Http\Request::create('/openapi.json', 'POST'));
        $this->assertSame([405, '{"error":"method not allowed"}'], [$response->getStatusCode(), $response->getContent()]);
        $this->assertSame('GET, HEAD', $response->headers->get('Allow'));
        $this->assertSame(404, $this->call('GET', '/openapi.json/x')[0]);
    }

    public function testAServiceFailureIsLoggedNotSent(): void
    {
        $log = tempnam(sys_get_temp_dir(), 'zarn-log');
        $before = getenv('ZARN_LOG');
        putenv("ZARN_LOG=$log");
        try {
            $this->boot(zarnStubServices());
            [$status, , $raw] = $this->call('GET', '/probe/crash');
            $this->assertSame([500, '{"error":"internal server error"}'], [$status, $raw]);
            $this->assertStringContainsString('s3cr3t-internal', (string) file_get_contents($log));
        } finally {
            putenv($before === false ? 'ZARN_LOG' : "ZARN_LOG=$before");
            unlink($log);
        }
    }
}
