// Compiled in one layer's include context by the layering tests: whether
// MURBO_PROBE_HEADER can be included there.
#include MURBO_PROBE_HEADER

int murbo_include_probe() { return 0; }
