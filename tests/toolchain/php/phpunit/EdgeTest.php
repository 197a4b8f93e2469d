<?php

declare(strict_types=1);

use App\Models\Kind;
use App\Models\Leaf;
use App\Models\List2;
use App\Models\Match2;
use App\Models\Object2;
use App\Models\Print2;
use App\Models\Request as RequestModel;
use App\Services\IEdgeService;

/** The edge contract's tree: renamed names at work, over the kernel. */
final class EdgeTest extends KernelTestCase
{
    /** @var list<array<int, mixed>> every service call, with its arguments */
    public static array $calls = [];

    protected function setUp(): void
    {
        self::$calls = [];
        $this->boot([IEdgeService::class => new class () implements IEdgeService {
            public function validate(string $request2, string $input2, RequestModel $input): void
            {
                EdgeTest::$calls[] = ['validate', $request2, $input2, $input];
            }

            public function callAction(string $request2, string $this2, string $class): Leaf
            {
                EdgeTest::$calls[] = ['callAction', $request2, $this2, $class];
                return new Leaf(id: '00000000-0000-4000-8000-000000000001', size: 2, leaf: true, hint: 'h', extra: Kind::Class2);
            }

            public function getItem(string $request2, string $id): Kind
            {
                return Kind::from($id);
            }

            public function getItem2(string $request2, string $id, Leaf $input): float
            {
                EdgeTest::$calls[] = ['getItem2', $input];
                return 2.5;
            }

            public function reprint(string $request2, Match2 $input, array $query): Print2
            {
                EdgeTest::$calls[] = ['reprint', $input, $query];
                return new Print2(copies: $query['copies'] + $input->score);
            }

            public function listAll(string $request2, array $query): array
            {
                EdgeTest::$calls[] = ['listAll', $query];
                return [new List2(items: [new Match2(score: 1)])];
            }
        }]);
    }

    public function testReservedPathParametersAndRenamedInputReachTheService(): void
    {
        $body = '{"byName":{"a":{"score":3}},"grid":[{"x":1.5},{}],"unknown":true}';
        [$status, , $raw] = $this->call('POST', '/edge/r1/items/i2', $body);
        $this->assertSame(201, $status, $raw);
        $this->assertSame('', $raw);
        [, $request, $input, $model] = self::$calls[0];
        $this->assertSame(['r1', 'i2'], [$request, $input]);
        $this->assertInstanceOf(RequestModel::class, $model);
        $this->assertSame(Kind::Class2, $model->kind);  // the enum default "class"
        $this->assertSame('it\'s \\ here */', $model->note);
        $this->assertSame(0.5, $model->ratio);
        $this->assertNull($model->tags);
        $this->assertSame(3, $model->by_name['a']->score);
        $this->assertSame('{"kind":"class","note":"it\'s \\\\ here *\/","ratio":0.5,"byName":{"a":{"score":3}},"grid":[{"x":1.5},{}]}',
            json_encode($model));
    }

    public function testInheritedFieldsSurviveTheSubclass(): void
    {
        [$status, $json, $raw] = $this->call('GET', '/edge/r/leaf/t/c');
        $this->assertSame(200, $status, $raw);
        $this->assertSame(['callAction', 'r', 't', 'c'], self::$calls[0]);
        $this->assertSame(
            ['id' => '00000000-0000-4000-8000-000000000001', 'size' => 2, 'hint' => 'h', 'leaf' => true, 'extra' => 'class'],
            $json,
        );

        $leaf = Leaf::fromJson((object) ['id' => '00000000-0000-4000-8000-00000000000a', 'label' => 'l', 'size' => 1, 'leaf' => false]);
        $this->assertSame(['id' => '00000000-0000-4000-8000-00000000000a', 'label' => 'l', 'size' => 1, 'leaf' => false], $leaf->toArray());
    }

    public function testCollidingNamesKeepTheirWireKeys(): void
    {
        $wire = ['this' => 't', 'createdAt' => '2024-01-02T03:04:05Z', 'created_at' => '2024-01-02',
            '__construct' => 'c', '__toString' => 's', 'toString' => 's2', '__get' => 'g'];
        $o = Object2::fromJson((object) $wire);
        $this->assertSame(['t', 'c', 's', 's2', 'g'], [$o->this2, $o->construct, $o->to_string, $o->to_string2, $o->get]);
        $this->assertSame($wire, $o->toArray());
        $this->assertSame(7, Print2::fromJson(new stdClass())->copies);  // the default 007 is seven, not octal
        [$status, $json] = $this->call('GET', '/edge/r/its/in_progress');
        $this->assertSame([200, 'in_progress'], [$status, $json]);
    }

    public function testInvalidInputNamesEveryProblem(): void
    {
        $answer = $this->call('PATCH', '/edge/r/items/1', '{"id":"nope","size":"2","extra":"Class"}');
        $this->assertInvalid($answer, 'id: expected uuid');
        $details = self::details($answer[1]);
        foreach (['size: expected int', 'leaf: is required', 'extra: expected Kind: one of class, in_progress, inProgress, list'] as $part) {
            $this->assertStringContainsString($part, $details);
        }
        $this->assertStringNotContainsString('nope', $answer[2]);
        $this->assertInvalid($this->call('POST', '/edge/r/items/i', '{"byName":{"a":{"score":1.5}},"grid":[]}'), 'byName.a.score: expected int');
        $this->assertInvalid($this->call('POST', '/edge/r/items/i', '[1]'), ': expected Request (a JSON object)');
    }

    /** An action with a body and a query reads both and answers every problem of both at once. */
    public function testBodyAndQueryTogether(): void
    {
        [$status, $json, $raw] = $this->call('POST', '/edge/r/reprint?copies=2', '{"score":3}');
        $this->assertSame([201, ['copies' => 5]], [$status, $json], $raw);
        [$status, $json, $raw] = $this->call('POST', '/edge/r/reprint?copies=2', '{"score":3}', ['CONTENT_TYPE' => 'text/plain']);
        $this->assertSame([415, ['error' => 'unsupported media type']], [$status, $json], $raw);
        $answer = $this->call('POST', '/edge/r/reprint?copies=x&copies=y', '{"score":null}');
        $this->assertInvalid($answer, "score: must not be null (int)\ncopies: given more than once");
        $this->assertCount(1, self::$calls);  // only the first request reached the service
    }

    public function testQueryTextsAreConverted(): void
    {
        [$status, $json, $raw] = $this->call('GET', '/edge/r/all?ratio=0.25&tags=a&tags=b&kind=list&other=1&byName[m][score]=4&grid[0][x]=2');
        $this->assertSame(200, $status, $raw);
        $this->assertSame([['items' => [['score' => 1]]]], $json);
        $query = self::$calls[0][1];
        $this->assertSame(Kind::List, $query['kind']);
        $this->assertSame(0.25, $query['ratio']);
        $this->assertSame(['a', 'b'], $query['tags']);
        $this->assertSame(4, $query['byName']->m->score);
        $this->assertEquals([(object) ['x' => 2.0]], $query['grid']);
        $this->assertSame('it\'s \\ here */', $query['note']);  // an optional field's default is filled in
        $this->assertInvalid($this->call('GET', '/edge/r/all?ratio=x'), 'ratio: expected float');
    }
}
