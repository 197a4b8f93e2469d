// The tests compare styled output byte for byte while their standard streams
// are redirected, so the whole test binary writes colour unconditionally.
#include "support/term.h"

namespace {
const bool kColorForced = (zarn::term::setColorMode(zarn::term::ColorMode::Always), true);
}  // namespace
