<?php

// The router script of PHP's built-in server: every request goes through the
// Laravel kernel of laravel.php with the stub services. The application is
// built per request, so the stubs keep their tasks in a file under
// ZARN_STATE between requests.

declare(strict_types=1);

require __DIR__ . '/laravel.php';

$generated = getenv('ZARN_GENERATED') ?: '';
zarnAutoload($generated);
require __DIR__ . '/stubs.php';

$state = getenv('ZARN_STATE') ?: '';
$services = $state !== '' && is_file($state) ? unserialize((string) file_get_contents($state)) : zarnStubServices();
$app = zarnLaravel($generated, $services, zarnStubMiddleware());
$kernel = $app->make(Illuminate\Contracts\Http\Kernel::class);
$request = Illuminate\Http\Request::capture();
$response = $kernel->handle($request);
$response->send();
$kernel->terminate($request, $response);
if ($state !== '') {
    file_put_contents($state, serialize($services));
}
