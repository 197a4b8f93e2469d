<?php

declare(strict_types=1);

namespace App\Models\Zarn;

/**
 * Input that does not fit the contract. Each detail is one problem,
 * {path, message}: the wire path and what the contract expects there, never
 * the value sent.
 */
final class InvalidInput extends \InvalidArgumentException
{
    /** @param list<array{path: string, message: string}> $details */
    public function __construct(public readonly array $details)
    {
        parent::__construct('Validation failed');
    }
}
