<?php

declare(strict_types=1);

use App\Models\AuditEntry;
use App\Models\Direction;
use App\Models\Extension;
use App\Models\ExtensionSchema;
use App\Models\IWidgetsService as IWidgetsServiceModel;
use App\Models\Window;
use App\Models\WidgetsService;
use App\Models\_Private;
use App\Services\IWidgetsService;
use App\Services\I_20Service;

/**
 * The clash contract's tree: names that PHP spellings fold together reach
 * the wire exactly as the contract writes them, both ways, over the kernel.
 */
final class ClashTest extends KernelTestCase
{
    /** @var array<string, mixed> the query the last window call read */
    public static array $query = [];

    protected function setUp(): void
    {
        self::$query = [];
        $this->boot([
            IWidgetsService::class => new class () implements IWidgetsService {
                public function getItem(string $id): WidgetsService
                {
                    return new WidgetsService(id: (int) $id);
                }

                public function getItem2(string $name): IWidgetsServiceModel
                {
                    return new IWidgetsServiceModel(id: strlen($name));
                }

                public function window(Window $input, array $query): Window
                {
                    ClashTest::$query = $query;
                    return $input;
                }

                public function audit(AuditEntry $input): AuditEntry
                {
                    return $input;
                }

                public function extension(Extension $input): ExtensionSchema
                {
                    return new ExtensionSchema(schema: $input->name);
                }
            },
            I_20Service::class => new class () implements I_20Service {
                public function private(_Private $input): _Private
                {
                    return $input;
                }

                public function colors(): Direction
                {
                    return Direction::from('asc');
                }
            },
        ]);
    }

    /** Every enum keeps every value, each under a case of its own. */
    public function testEnumValuesStayAsWritten(): void
    {
        $enums = [
            'Direction' => ['ASC', 'asc', 'desc', 'DESC'],
            'Color' => ['red', 'red_', 'Red', '_'],
            'Zone' => ['Etc_GMT_0', 'Etc_GMT0', 'in_progress', 'inProgress', 'InProgress'],
            'EnabledEvent' => ['_', 'EnabledEvent', 'enabled_event'],
        ];
        foreach ($enums as $enum => $values) {
            $class = "App\\Models\\$enum";
            $this->assertSame($values, array_map(static fn ($c) => $c->value, $class::cases()), $enum);
        }
        [$status, $json] = $this->call('GET', '/2.0/colors');
        $this->assertSame([200, 'asc'], [$status, $json]);
    }

    /** Fields whose PHP names meet travel under their wire names, in the body and the query. */
    public function testFieldNamesRoundTrip(): void
    {
        $body = ['StartTime' => 'a', 'StartTime_' => 'b', 'startTime' => 'c', 'start_time' => 4,
            'a_b' => 5, 'aB' => 6, 'AB' => true, '_' => 'x'];
        $query = 'StartTime=q1&StartTime_=q2&startTime=q3&start_time=7&a_b=8&aB=9&AB=false&_=y';
        [$status, $json, $raw] = $this->call('POST', "/widgets/window?$query", json_encode($body));
        $this->assertSame(201, $status, $raw);
        $this->assertSame($body, $json);
        $this->assertSame(['StartTime' => 'q1', 'StartTime_' => 'q2', 'startTime' => 'q3', 'start_time' => 7,
            'a_b' => 8, 'aB' => 9, 'AB' => false, '_' => 'y'], self::$query);

        // Absent optional fields stay absent; each required one is named by its wire name.
        $required = ['StartTime' => 'a', 'StartTime_' => 'b', 'a_b' => 5, 'aB' => 6, '_' => 'x'];
        [$status, $json, $raw] = $this->call('POST', "/widgets/window?$query", json_encode($required));
        $this->assertSame([201, $required], [$status, $json], $raw);
        $answer = $this->call('POST', "/widgets/window?$query", '{"StartTime":"a","a_b":5}');
        foreach (['StartTime_: ', 'aB: ', '_: '] as $path) {
            $this->assertInvalid($answer, $path);
        }
        $this->assertStringNotContainsString('StartTime: ', self::details($answer[1]));
    }

    /** A child narrows string fields to enums and swaps which fields are optional. */
    public function testNarrowedChildFields(): void
    {
        $entry = ['type' => 'Etc_GMT0', 'tags' => ['red_', '_', 'Red'], 'cursor' => 'c1'];
        [$status, $json, $raw] = $this->call('POST', '/widgets/audit', json_encode($entry));
        $this->assertSame([201, $entry], [$status, $json], $raw);
        $entry = ['type' => 'Etc_GMT0', 'tags' => [], 'limit' => 3, 'cursor' => 'c1'];
        [$status, $json, $raw] = $this->call('POST', '/widgets/audit', json_encode($entry));
        $this->assertSame([201, $entry], [$status, $json], $raw);

        $this->assertInvalid($this->call('POST', '/widgets/audit', '{"type":"local","tags":[],"cursor":"c"}'), 'type: ');
        $this->assertInvalid($this->call('POST', '/widgets/audit', '{"type":"inProgress","tags":["blue"],"cursor":"c"}'), 'tags[0]: ');
        $this->assertInvalid($this->call('POST', '/widgets/audit', '{"type":"inProgress","tags":[]}'), 'cursor: ');
        $model = AuditEntry::fromJson(json_decode('{"type":"InProgress","tags":["red"],"cursor":"c"}'));
        $this->assertSame(App\Models\Zone::from('InProgress'), $model->type);
        $this->assertNull($model->limit);
    }

    /** Models named like helpers and modules starting with "_" or a digit serve as any other. */
    public function testHelperNamedModelsAndOddModules(): void
    {
        [$status, $json, $raw] = $this->call('GET', '/widgets/12');
        $this->assertSame([200, ['id' => 12]], [$status, $json], $raw);
        [$status, $json, $raw] = $this->call('GET', '/widgets/by-name/abc');
        $this->assertSame([200, ['id' => 3]], [$status, $json], $raw);
        [$status, $json, $raw] = $this->call('POST', '/widgets/extension', '{"name":"n"}');
        $this->assertSame([201, ['schema' => 'n']], [$status, $json], $raw);
        [$status, $json, $raw] = $this->call('PUT', '/2.0/private', '{"note":"hi"}');
        $this->assertSame([200, ['note' => 'hi']], [$status, $json], $raw);
        [$status, , $raw] = $this->call('PUT', '/2.0/private', '{}');
        $this->assertSame([200, '{}'], [$status, $raw]);
    }
}
