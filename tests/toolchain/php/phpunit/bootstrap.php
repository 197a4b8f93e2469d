<?php

// Loads Laravel from Debian's packages and the generated tree named by
// ZARN_GENERATED; ZARN_STUBS, when set, is a PHP file of stub services.

declare(strict_types=1);

require dirname(__DIR__, 3) . '/conformance/stacks/php/laravel.php';

$generated = getenv('ZARN_GENERATED');
if ($generated === false || !is_dir($generated)) {
    fwrite(STDERR, "ZARN_GENERATED must name a generated tree\n");
    exit(2);
}
zarnAutoload($generated);
$stubs = getenv('ZARN_STUBS');
if ($stubs !== false && $stubs !== '') {
    require $stubs;
}
require __DIR__ . '/KernelTestCase.php';

// Laravel's log (the failures the tests provoke on purpose) stays quiet
// unless ZARN_LOG names a file.
if (getenv('ZARN_LOG') === false) {
    putenv('ZARN_LOG=/dev/null');
}
