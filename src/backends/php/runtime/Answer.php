<?php

declare(strict_types=1);

namespace App\Http\Zarn;

use App\Models\Zarn\InvalidInput;
use Illuminate\Http\JsonResponse;
use Symfony\Component\HttpFoundation\Response;
use Symfony\Component\HttpKernel\Exception\HttpExceptionInterface;
use Symfony\Component\HttpKernel\Exception\MethodNotAllowedHttpException;

/**
 * The error answers: every one is JSON with an "error" text.
 *
 *   input that does not fit the contract   400 {"error": "Validation failed", "details": [{path, message}, ...]}
 *   a Laravel HTTP exception (abort(...))  its status and {"error": its message}
 *   no such path / another method          404 {"error": "not found"} / 405 {"error": "method not allowed"}, Allow
 *   Laravel's authentication failure       401 {"error": "unauthenticated"}
 *   anything else                          500 {"error": "internal server error"}, reported to Laravel's log
 */
final class Answer
{
    /** The answer to a failure of an action; an unexpected one is reported first. */
    public static function failure(\Throwable $e): Response
    {
        if (!$e instanceof InvalidInput && !$e instanceof HttpExceptionInterface
            && !$e instanceof \Illuminate\Http\Exceptions\HttpResponseException) {
            report($e);
        }
        return self::answer($e);
    }

    /**
     * The answer to a failure that reached Laravel's exception handler:
     * routing's 404 and 405, a middleware of a contract's route that failed
     * (one the application did not register among them). Laravel has
     * reported the failure already. Null, Laravel's own answer, for a route
     * of the application's own.
     */
    public static function render(\Throwable $e, ?\Illuminate\Http\Request $request = null): ?Response
    {
        $route = $request?->route();
        if ($route !== null && !$route instanceof ContractRoute) {
            return null;
        }
        // No route matched: routing's own 404 or 405, whose message (Laravel
        // 10 names the path) is not the answer's.
        return self::answer($e, $request !== null && $route === null);
    }

    private static function answer(\Throwable $e, bool $routing = false): Response
    {
        if ($e instanceof InvalidInput) {
            return new JsonResponse(['error' => 'Validation failed', 'details' => $e->details], 400);
        }
        if ($e instanceof \Illuminate\Http\Exceptions\HttpResponseException) {
            return $e->getResponse();
        }
        if ($e instanceof \Illuminate\Auth\AuthenticationException) {
            return new JsonResponse(['error' => 'unauthenticated'], 401);
        }
        if ($e instanceof \Illuminate\Validation\ValidationException) {
            $details = [];
            foreach ($e->errors() as $path => $messages) {
                foreach ($messages as $message) {
                    $details[] = ['path' => (string) $path, 'message' => $message];
                }
            }
            return new JsonResponse(['error' => 'Validation failed', 'details' => $details], 400);
        }
        if ($e instanceof HttpExceptionInterface) {
            $status = $e->getStatusCode();
            $message = $routing || $e instanceof MethodNotAllowedHttpException ? '' : $e->getMessage();
            if ($message === '') {
                $message = strtolower(Response::$statusTexts[$status] ?? 'error');
            }
            return new JsonResponse(['error' => $message], $status, $e->getHeaders());
        }
        return new JsonResponse(['error' => 'internal server error'], 500);
    }
}
