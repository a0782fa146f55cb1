// The version the fake runtime reports, in its version resource (which the
// loader reads as the runtime's version) and to the host.
#define MURBO_FAKE_RUNTIME_VERSION_NUMBERS 150, 0, 3000, 1
#define MURBO_FAKE_RUNTIME_VERSION "150.0.3000.1"
#define MURBO_FAKE_RUNTIME_VERSION_W L"150.0.3000.1"
