#pragma once

// The SDK's header includes <EventToken.h> by its Windows SDK spelling;
// mingw-w64 ships the same declarations as <eventtoken.h>, which a
// case-sensitive file system does not find under the other name. Only on
// the include path of SDK builds with mingw-w64.
#include <eventtoken.h>
