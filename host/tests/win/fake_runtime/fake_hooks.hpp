#pragma once

// What the generated stubs of the fake WebView2 runtime call: the object is
// the stub's own `this`, by which the fake finds the object's state.

#include <WebView2.h>
#include <windows.h>

namespace fake_runtime {

// Logs a call the fake does not model and answers E_NOTIMPL.
HRESULT unimplemented(const void* object, const char* method);
// A BOOL property of the object's property table.
HRESULT get_flag(const void* object, const char* name, BOOL* value);
HRESULT put_flag(const void* object, const char* name, BOOL value);
// Event handlers by event name ("WebResourceRequested", …).
HRESULT add_handler(const void* object, const char* event, IUnknown* handler,
                    EventRegistrationToken* token);
HRESULT remove_handler(const void* object, const char* event, EventRegistrationToken token);

}  // namespace fake_runtime
