<?php

// The HTTP server of the conformance run: reads each request off the socket
// and hands it to the Laravel kernel of laravel.php, built afresh per
// request around the same stub services (which keep their tasks in memory).
// PHP's built-in server is not used: it answers a method it does not know
// (QUERY) with its own 501 before any script runs, where Laravel answers
// 405. One connection at a time, closed after its answer.
//
//   php server.php PORT        (ZARN_GENERATED names the generated tree)

declare(strict_types=1);

require __DIR__ . '/laravel.php';

$generated = getenv('ZARN_GENERATED') ?: '';
zarnAutoload($generated);
require __DIR__ . '/stubs.php';

$port = (int) ($argv[1] ?? 0);
$listener = stream_socket_server("tcp://127.0.0.1:$port", $errno, $error);
if ($listener === false) {
    fwrite(STDERR, "cannot listen on 127.0.0.1:$port: $error\n");
    exit(1);
}
$services = zarnStubServices();
while (true) {
    $conn = @stream_socket_accept($listener, -1);
    if ($conn === false) {
        continue;
    }
    stream_set_timeout($conn, 10);
    try {
        $answer = zarnServe($conn, $generated, $services);
    } catch (Throwable $e) {
        fwrite(STDERR, "server: $e\n");
        $answer = "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\nContent-Length: 33\r\n"
            . "Connection: close\r\n\r\n{\"error\":\"internal server error\"}";
    }
    if ($answer !== null) {
        fwrite($conn, $answer);
    }
    fclose($conn);
}

/**
 * Reads one request and answers it; null when the client went away.
 *
 * @param resource $conn
 * @param array<string, object> $services
 */
function zarnServe($conn, string $generated, array $services): ?string
{
    $line = fgets($conn);
    if ($line === false) {
        return null;
    }
    $parts = explode(' ', rtrim($line, "\r\n"));
    if (count($parts) !== 3 || !str_starts_with($parts[2], 'HTTP/')) {
        return "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    [$method, $target, $protocol] = $parts;
    $server = [
        'REQUEST_METHOD' => $method,
        'REQUEST_URI' => $target,
        'QUERY_STRING' => explode('?', $target, 2)[1] ?? '',
        'SERVER_PROTOCOL' => $protocol,
        'SERVER_NAME' => '127.0.0.1',
        'SERVER_PORT' => (string) $GLOBALS['port'],
        'REMOTE_ADDR' => '127.0.0.1',
    ];
    while (($header = fgets($conn)) !== false && rtrim($header, "\r\n") !== '') {
        [$name, $value] = array_pad(explode(':', rtrim($header, "\r\n"), 2), 2, '');
        $key = strtoupper(str_replace('-', '_', trim($name)));
        $key = in_array($key, ['CONTENT_TYPE', 'CONTENT_LENGTH'], true) ? $key : 'HTTP_' . $key;
        $server[$key] = isset($server[$key]) ? $server[$key] . ', ' . trim($value) : trim($value);
    }
    $body = '';
    if (strtolower($server['HTTP_TRANSFER_ENCODING'] ?? '') === 'chunked') {
        while (($size = fgets($conn)) !== false && ($n = hexdec(trim(explode(';', $size)[0]))) > 0) {
            $body .= zarnRead($conn, (int) $n);
            fgets($conn);
        }
        while (($trailer = fgets($conn)) !== false && rtrim($trailer, "\r\n") !== '') {
        }
    } elseif (($length = (int) ($server['CONTENT_LENGTH'] ?? 0)) > 0) {
        $body = zarnRead($conn, $length);
    }

    $app = zarnLaravel($generated, $services, zarnStubMiddleware());
    $kernel = $app->make(Illuminate\Contracts\Http\Kernel::class);
    $request = Illuminate\Http\Request::createFromBase(
        new Symfony\Component\HttpFoundation\Request([], [], [], [], [], $server, $body),
    );
    $response = $kernel->handle($request);
    $kernel->terminate($request, $response);

    $status = $response->getStatusCode();
    $text = Symfony\Component\HttpFoundation\Response::$statusTexts[$status] ?? 'Status';
    $content = $method === 'HEAD' ? '' : (string) $response->getContent();
    $response->headers->remove('Content-Length');
    $out = "HTTP/1.1 $status $text\r\n";
    foreach ($response->headers->allPreserveCaseWithoutCookies() as $name => $values) {
        foreach ($values as $value) {
            $out .= "$name: $value\r\n";
        }
    }
    return $out . 'Content-Length: ' . strlen($content) . "\r\nConnection: close\r\n\r\n" . $content;
}

/** @param resource $conn */
function zarnRead($conn, int $length): string
{
    $data = '';
    while (strlen($data) < $length && !feof($conn)) {
        $chunk = fread($conn, $length - strlen($data));
        if ($chunk === false || $chunk === '') {
            break;
        }
        $data .= $chunk;
    }
    return $data;
}
