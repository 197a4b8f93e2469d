<?php

declare(strict_types=1);

namespace App\Models\Zarn;

/**
 * Reads the JSON form of a model field by field and collects every problem,
 * each as {path, message}: the path is the wire path (tags[0], labels.a,
 * kids[0].s; "" for the body as a whole), the message names the contract's
 * type and never the value sent. The generated fromJson and fromQuery
 * methods drive it; it also shapes maps for JSON output.
 *
 * A body is JSON decoded into objects, so a JSON object and a JSON array stay
 * apart; null is refused everywhere, also where a default exists. A query
 * reads its raw text: a key given twice is refused, where PHP would keep the
 * last value.
 */
final class Wire
{
    public const ONE = 0;
    public const LIST = 1;
    public const MAP = 2;
    public const MAP_LIST = 3;

    /** The largest whole number a JSON number carries exactly everywhere: 2^53 - 1. */
    public const INT_LIMIT = 9007199254740991;

    /** The marker of a JSON object while a body is decoded into arrays (Wire::keepingKeys). */
    private const MARK = "\u{E001}";

    /** @var array<array-key, mixed> the members of the object read */
    private array $props;
    /** @var array<string, mixed> */
    private array $args = [];
    /** @var list<array{path: string, message: string}> */
    private array $errors = [];

    /**
     * @param object $data the JSON object, or the bracketed keys of a query
     * @param array<string, list<string>>|null $texts a query's plain keys and their values
     */
    private function __construct(object $data, private readonly ?array $texts = null)
    {
        $this->props = self::members($data);
    }

    /** A reader of a JSON value that must be an object of the named contract type. */
    public static function json(mixed $value, string $type): self
    {
        if (!self::isObject($value)) {
            throw new InvalidInput([self::problem('', 'expected ' . $type . ' (a JSON object)')]);
        }
        return new self($value);
    }

    /**
     * A reader of a query, as Wire::queryOf splits it.
     *
     * @param array{texts?: array<string, list<string>>, nested?: object} $query
     */
    public static function query(array $query): self
    {
        return new self($query['nested'] ?? new \stdClass(), $query['texts'] ?? []);
    }

    /**
     * The JSON body of a request: 415 unless it is sent as application/json,
     * 400 unless it is one JSON value.
     */
    public static function body(\Illuminate\Http\Request $request): mixed
    {
        $type = strtolower(trim(explode(';', (string) $request->headers->get('Content-Type', ''), 2)[0]));
        if ($type !== 'application/json') {
            throw new \Symfony\Component\HttpKernel\Exception\UnsupportedMediaTypeHttpException('unsupported media type');
        }
        $body = (string) $request->getContent();
        try {
            return json_decode($body, false, 512, JSON_THROW_ON_ERROR);
        } catch (\JsonException $e) {
            if ($e->getCode() === JSON_ERROR_INVALID_PROPERTY_NAME) {
                return self::keepingKeys($body);
            }
            throw new InvalidInput([self::problem('', 'malformed JSON')]);
        }
    }

    /**
     * Decodes a body holding a key PHP objects cannot carry (one starting
     * with "\u0000"): into arrays, each JSON object marked by a first member
     * under Wire::MARK, then into \ArrayObject for objects and arrays for
     * lists. A text starting with the mark is given one more, taken off
     * again, so no text of the body is mistaken for it.
     */
    private static function keepingKeys(string $body): mixed
    {
        $marked = preg_replace_callback('/"(?:[^"\\\\]|\\\\.)*+"|\{\s*\}|\{/s', static function (array $m): string {
            $t = $m[0];
            if ($t[0] === '"') {
                return preg_match('/^"(?:\xEE\x80\x81|\\\\u[eE]001)/', $t) === 1 ? '"\\ue001' . substr($t, 1) : $t;
            }
            return $t === '{' ? '{"\\ue001":0,' : '{"\\ue001":0}';
        }, $body);
        try {
            return self::unmark(json_decode((string) $marked, true, 512, JSON_THROW_ON_ERROR));
        } catch (\JsonException) {
            throw new InvalidInput([self::problem('', 'malformed JSON')]);
        }
    }

    private static function unmark(mixed $v): mixed
    {
        if (is_string($v)) {
            return str_starts_with($v, self::MARK) ? substr($v, strlen(self::MARK)) : $v;
        }
        if (!is_array($v)) {
            return $v;
        }
        if (!array_key_exists(self::MARK, $v)) {
            return array_map([self::class, 'unmark'], $v);
        }
        unset($v[self::MARK]);
        $members = [];
        foreach ($v as $k => $x) {
            $members[self::unmark((string) $k)] = self::unmark($x);
        }
        return new \ArrayObject($members);
    }

    /** A decoded JSON object: stdClass, or \ArrayObject for one whose keys PHP objects cannot carry. */
    private static function isObject(mixed $v): bool
    {
        return $v instanceof \stdClass || $v instanceof \ArrayObject;
    }

    /** @return array<array-key, mixed> */
    private static function members(object $v): array
    {
        return $v instanceof \ArrayObject ? $v->getArrayCopy() : get_object_vars($v);
    }

    /**
     * Splits the raw query string of a request. Plain keys (n=1) keep every
     * value they were given, in order; bracketed keys (m[a]=1, l[]=2) are
     * read as PHP reads them, into objects and lists.
     *
     * @return array{texts: array<string, list<string>>, nested: object}
     */
    public static function queryOf(\Illuminate\Http\Request $request): array
    {
        $raw = (string) $request->server('QUERY_STRING', '');
        $texts = [];
        $bracketed = [];
        foreach (explode('&', $raw) as $pair) {
            if ($pair === '') {
                continue;
            }
            [$key, $value] = array_pad(explode('=', $pair, 2), 2, '');
            $key = urldecode($key);
            if (str_contains($key, '[')) {
                $bracketed[] = $pair;
            } else {
                $texts[$key][] = urldecode($value);
            }
        }
        parse_str(implode('&', $bracketed), $nested);
        return ['texts' => $texts, 'nested' => self::objects($nested)];
    }

    /**
     * A map as an object, which json_encode writes as a JSON object also
     * when empty or keyed 0, 1, ... A map with a key starting with "\u0000"
     * stays an array: json_encode leaves such a key out of an object.
     */
    public static function map(array $map): object|array
    {
        foreach ($map as $key => $_) {
            if (is_string($key) && str_starts_with($key, "\0")) {
                return $map;
            }
        }
        return (object) $map;
    }

    /** A list of maps as a list of JSON objects. */
    public static function maps(array $maps): array
    {
        return array_map([self::class, 'map'], $maps);
    }

    /** @return array{path: string, message: string} */
    public static function problem(string $path, string $message): array
    {
        return ['path' => $path, 'message' => $message];
    }

    public function required(string $param, string $key, string $type, int $shape = self::ONE): void
    {
        if (!$this->has($key)) {
            $this->errors[] = self::problem($key, 'is required (' . self::typeName($type, $shape) . ')');
            return;
        }
        $this->take($param, $key, $type, $shape);
    }

    public function optional(string $param, string $key, string $type, int $shape = self::ONE): void
    {
        if ($this->has($key)) {
            $this->take($param, $key, $type, $shape);
        }
    }

    public function withDefault(string $param, string $key, string $type, mixed $default, int $shape = self::ONE): void
    {
        if ($this->has($key)) {
            $this->take($param, $key, $type, $shape);
            return;
        }
        // The default as the reader would read it (an enum value becomes its
        // case); one the reader would refuse is kept as the contract wrote it.
        $errors = [];
        $read = $this->shaped($default, $type, $shape, $key, $errors);
        $this->args[$param] = $errors === [] ? $read : $default;
    }

    /**
     * The constructor arguments read so far, by parameter name.
     *
     * @return array<string, mixed>
     */
    public function args(): array
    {
        if ($this->errors !== []) {
            throw new InvalidInput($this->errors);
        }
        return $this->args;
    }

    /**
     * Runs readers of one request (its body, its query) and reports the
     * problems of all of them at once.
     *
     * @return list<mixed> what each reader returned
     */
    public static function all(callable ...$readers): array
    {
        $out = [];
        $errors = [];
        foreach ($readers as $read) {
            try {
                $out[] = $read();
            } catch (InvalidInput $e) {
                array_push($errors, ...$e->details);
                $out[] = null;
            }
        }
        if ($errors !== []) {
            throw new InvalidInput($errors);
        }
        return $out;
    }

    private function has(string $key): bool
    {
        return isset($this->texts[$key]) || array_key_exists($key, $this->props);
    }

    private function take(string $param, string $key, string $type, int $shape): void
    {
        $errors = [];
        if (isset($this->texts[$key])) {
            $read = $this->texts($this->texts[$key], $type, $shape, $key, $errors);
            if (array_key_exists($key, $this->props)) {
                $errors[] = self::problem($key, 'given more than once');
            }
        } else {
            $read = $this->shaped($this->props[$key], $type, $shape, $key, $errors);
        }
        if ($errors === []) {
            $this->args[$param] = $read;
        } else {
            array_push($this->errors, ...$errors);
        }
    }

    /** @param list<string> $values the values of a plain query key */
    private function texts(array $values, string $type, int $shape, string $at, array &$errors): mixed
    {
        if ($shape === self::LIST) {
            $out = [];
            foreach ($values as $i => $v) {
                $out[] = $this->one($v, $type, $at . '[' . $i . ']', $errors, true);
            }
            return $out;
        }
        if ($shape !== self::ONE || (!self::isScalar($type) && !enum_exists($type))) {
            $errors[] = self::problem($at, 'expected ' . self::typeName($type, $shape));
            return null;
        }
        if (count($values) > 1) {
            $errors[] = self::problem($at, 'given more than once');
            return null;
        }
        return $this->one($values[0], $type, $at, $errors, true);
    }

    private function shaped(mixed $value, string $type, int $shape, string $at, array &$errors): mixed
    {
        if ($value === null) {
            $errors[] = self::problem($at, 'must not be null (' . self::typeName($type, $shape) . ')');
            return null;
        }
        if ($shape === self::ONE) {
            return $this->one($value, $type, $at, $errors, $this->texts !== null);
        }
        if ($shape === self::MAP) {
            if (!self::isObject($value)) {
                $errors[] = self::problem($at, 'expected ' . self::typeName($type, $shape) . ' (an object)');
                return null;
            }
            $out = [];
            foreach (self::members($value) as $k => $v) {
                $out[$k] = $this->shaped($v, $type, self::ONE, $at . '.' . $k, $errors);
            }
            return $out;
        }
        if (!is_array($value)) {
            $errors[] = self::problem($at, 'expected ' . self::typeName($type, $shape) . ' (a list)');
            return null;
        }
        $out = [];
        foreach (array_values($value) as $i => $v) {
            $out[] = $this->shaped($v, $type, $shape === self::MAP_LIST ? self::MAP : self::ONE, $at . '[' . $i . ']', $errors);
        }
        return $out;
    }

    /** One value; $text when it comes from a query, where every value is a text. */
    private function one(mixed $v, string $type, string $at, array &$errors, bool $text): mixed
    {
        if ($text && is_string($v)) {
            $v = self::fromText($v, $type);
        }
        switch ($type) {
            case 'string':
                if (is_string($v) && preg_match('//u', $v) === 1) {
                    return $v;
                }
                break;
            case 'int':
                if (is_int($v) && $v >= -self::INT_LIMIT && $v <= self::INT_LIMIT) {
                    return $v;
                }
                break;
            case 'float':
                if (is_int($v) || (is_float($v) && is_finite($v))) {
                    return (float) $v;
                }
                break;
            case 'bool':
                if (is_bool($v)) {
                    return $v;
                }
                break;
            case 'date':
                if (is_string($v) && self::isDate($v)) {
                    return $v;
                }
                break;
            case 'datetime':
                if (is_string($v) && self::isDateTime($v)) {
                    return $v;
                }
                break;
            case 'uuid':
                if (is_string($v) && preg_match('/^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/D', $v) === 1) {
                    return $v;
                }
                break;
            default:
                if (enum_exists($type)) {
                    $case = is_string($v) ? $type::tryFrom($v) : null;
                    if ($case !== null) {
                        return $case;
                    }
                    break;
                }
                if (!self::isObject($v)) {
                    break;
                }
                try {
                    return $type::fromWire(new self($v, $this->texts === null ? null : []));
                } catch (InvalidInput $e) {
                    foreach ($e->details as $d) {
                        $errors[] = self::problem($d['path'] === '' ? $at : $at . '.' . $d['path'], $d['message']);
                    }
                    return null;
                }
        }
        $errors[] = self::problem($at, 'expected ' . self::typeName($type, self::ONE) . self::hint($type));
        return null;
    }

    /** A query text as the JSON value it stands for, or the text itself when it reads as none. */
    private static function fromText(string $v, string $type): mixed
    {
        switch ($type) {
            case 'int':
                return preg_match('/^-?[0-9]{1,16}$/D', $v) === 1 ? (int) $v : $v;
            case 'float':
                return preg_match('/^-?[0-9]+(\.[0-9]+)?([eE][+-]?[0-9]+)?$/D', $v) === 1 ? (float) $v : $v;
            case 'bool':
                return $v === 'true' ? true : ($v === 'false' ? false : $v);
        }
        return $v;
    }

    private static function isScalar(string $type): bool
    {
        return in_array($type, ['string', 'int', 'float', 'bool', 'date', 'datetime', 'uuid'], true);
    }

    /** The contract's name of a type: int, Priority, string[], Map<string, int>. */
    private static function typeName(string $type, int $shape): string
    {
        $name = self::isScalar($type) ? $type : substr(strrchr('\\' . $type, '\\'), 1);
        return match ($shape) {
            self::LIST => $name . '[]',
            self::MAP => 'Map<string, ' . $name . '>',
            self::MAP_LIST => 'Map<string, ' . $name . '>[]',
            default => $name,
        };
    }

    private static function hint(string $type): string
    {
        switch ($type) {
            case 'int':
                return ' (a whole number within ±' . self::INT_LIMIT . ')';
            case 'date':
                return ' (YYYY-MM-DD)';
            case 'datetime':
                return ' (RFC 3339, such as 2024-05-06T07:08:09Z)';
            case 'uuid':
                return ' (8-4-4-4-12 hexadecimal digits)';
        }
        if (enum_exists($type)) {
            return ': one of ' . implode(', ', array_map(static fn (\BackedEnum $c): string => (string) $c->value, $type::cases()));
        }
        return self::isScalar($type) ? '' : ' (an object)';
    }

    private static function isDate(string $v): bool
    {
        return preg_match('/^([0-9]{4})-([0-9]{2})-([0-9]{2})$/D', $v, $m) === 1
            && checkdate((int) $m[2], (int) $m[3], (int) $m[1]);
    }

    private static function isDateTime(string $v): bool
    {
        $pattern = '/^([0-9]{4}-[0-9]{2}-[0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(\.[0-9]+)?(Z|[+-]([0-9]{2}):([0-9]{2}))$/D';
        if (preg_match($pattern, $v, $m) !== 1 || !self::isDate($m[1])) {
            return false;
        }
        $offsetOk = $m[6] === 'Z' || ((int) $m[7] <= 23 && (int) $m[8] <= 59);
        return (int) $m[2] <= 23 && (int) $m[3] <= 59 && (int) $m[4] <= 59 && $offsetOk;
    }

    /** The arrays parse_str makes, as JSON would decode them: lists stay lists, the rest become objects. */
    private static function objects(mixed $v): mixed
    {
        if (!is_array($v)) {
            return $v;
        }
        $out = array_map([self::class, 'objects'], $v);
        return array_is_list($out) && $out !== [] ? $out : new \ArrayObject($out);
    }
}
