/*
 * Declares the WebView2 COM interfaces the host calls or implements, as abstract C++ structs over
 * IUnknown, with the small value types passed through them. A constexpr parser turns each
 * identifier string into a GUID, and the macro after it defines that GUID as IID_<interface>, the
 * value QueryInterface compares. The interfaces form a chain: a completion handler receives the
 * environment, the environment makes a controller, the controller yields the web view, and the web
 * view takes event handlers whose arguments lead to requests, messages and deferrals. The
 * declarations hold no state, and their methods report failure through an HRESULT and hand results
 * back through out parameters.
 */
#pragma once

// Our own declarations of the few WebView2 members the host calls, written
// from Microsoft's public API reference because the SDK header cannot be
// obtained for this build. This is a STAND-IN, NOT binary-compatible with
// the real runtime: the vtable order of each interface follows the order in
// which we happen to declare the members, and the IIDs below are our own.
// It exists so that the glue compiles and runs against a fake runtime in
// tests. A build against it must never hand these objects to the real
// loader; webview_host.cpp refuses to create a web view in such a build.
// Configure with MURBO_WEBVIEW2_SDK_DIR to build against the real header.

#include <objidl.h>
#include <unknwn.h>
#include <windows.h>

#include <cstdint>
#include <string_view>

namespace murbo::win::standin {

// Parses "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" at compile time, so the
// identifiers below read like the registry form.
constexpr unsigned hex_digit(char c) {
  // The last branch takes whatever is left as an upper-case letter, so callers must pass hex
  // digits only. For example 'c' gives 'c' - 'a' + 10 = 12.
  return c >= '0' && c <= '9'   ? unsigned(c - '0')
         : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                                : unsigned(c - 'A' + 10);
}
// Reads the text from its most significant digit: "2f" goes from 0 to 2 and then to 2 * 16 + 15 =
// 47. Empty text gives 0, and 16 digits are the most that fit the 64-bit result.
constexpr std::uint64_t hex_field(std::string_view text) {
  std::uint64_t value = 0;
  for (char c : text) value = value * 16 + hex_digit(c);
  return value;
}
// Picks the fields by fixed offsets, so the text must have the 36-character form with hyphens at
// 8, 13, 18 and 23. The hyphens are skipped, not checked. A start beyond the end of the text makes
// substr throw, which is a compile error in a constexpr initialiser.
constexpr GUID make_guid(std::string_view t) {
  GUID g{};
  // The casts here and below lose nothing: eight hex digits fill 32 bits, four fill 16 and two
  // fill 8.
  g.Data1 = static_cast<unsigned long>(hex_field(t.substr(0, 8)));
  g.Data2 = static_cast<unsigned short>(hex_field(t.substr(9, 4)));
  g.Data3 = static_cast<unsigned short>(hex_field(t.substr(14, 4)));
  // The fourth group is stored as two single bytes in the order it is written, not as one 16-bit
  // number, because Data4 is a byte array.
  g.Data4[0] = static_cast<unsigned char>(hex_field(t.substr(19, 2)));
  g.Data4[1] = static_cast<unsigned char>(hex_field(t.substr(21, 2)));
  // The last group starts at 24, after the hyphen at 23: i = 0 reads characters 24 and 25 into
  // Data4[2], and i = 5 reads 34 and 35 into Data4[7], the end of the GUID.
  for (int i = 0; i < 6; ++i) {
    g.Data4[2 + i] = static_cast<unsigned char>(hex_field(t.substr(24 + 2 * i, 2)));
  }
  return g;
}

}  // namespace murbo::win::standin

// The stand-in's identifiers: freshly made, deliberately not Microsoft's.
#define MURBO_STANDIN_IID(name, text) \
  inline constexpr IID IID_##name = ::murbo::win::standin::make_guid(text);

// Names one handler registration: an add_ method fills it in, and the matching remove_ method
// takes it back by value. The caller keeps it for as long as it may want to unregister.
struct EventRegistrationToken {
  std::int64_t value;
};

// Alpha comes first, so a positional initialiser reads {A, R, G, B}: opaque red is {255, 255, 0,
// 0}.
struct COREWEBVIEW2_COLOR {
  BYTE A;
  BYTE R;
  BYTE G;
  BYTE B;
};

// Narrows a request filter by what the resource is for. The host registers its filters with ALL,
// so documents, scripts and fetches raise the same event.
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT {
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT = 1,
};

// Tells the web view how focus arrives. The host passes PROGRAMMATIC; NEXT and PREVIOUS stand for
// tabbing into the content forwards or backwards.
enum COREWEBVIEW2_MOVE_FOCUS_REASON {
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
  COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

// The handlers and methods below mention these types before their definitions. They use them
// through pointers only, so an incomplete type is enough.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2ContentLoadingEventArgs;

// Options the loader reads when it creates the environment; the host
// implements this one itself, so it carries every member of the interface.
struct ICoreWebView2EnvironmentOptions : public IUnknown {
  // By COM convention a string handed out through LPWSTR* is allocated with CoTaskMemAlloc and
  // freed by the receiver, so an implementation must return a fresh copy and not a pointer to its
  // own buffer.
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
};
MURBO_STANDIN_IID(ICoreWebView2EnvironmentOptions, "935869c6-8719-4fcd-ba25-26f7ffed41ef")

// Completion and event handlers: implemented by the host, one Invoke each.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : public IUnknown {
  // The environment is only lent for the call, so a receiver that wants to keep it must add a
  // reference. It has to look at both errorCode and the pointer before using it.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode,
                                           ICoreWebView2Environment* createdEnvironment) = 0;
};
MURBO_STANDIN_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                  "a3b755df-9cc9-4123-b04b-84d2c92a9795")

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : public IUnknown {
  // As with the environment, the controller is lent for the call and must be retained to outlive
  // it.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode,
                                           ICoreWebView2Controller* createdController) = 0;
};
MURBO_STANDIN_IID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                  "6752aaf0-4d5f-4a48-acef-0c700cc47236")

struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : public IUnknown {
  // The id names the registered script, for removing it later. A caller that never removes its
  // script can ignore it.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR id) = 0;
};
MURBO_STANDIN_IID(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                  "0d6894a9-f527-460e-891c-3c3d7a16f6f4")

struct ICoreWebView2ExecuteScriptCompletedHandler : public IUnknown {
  // The result arrives as JSON text, so a script that evaluates to a string yields that string in
  // quotes.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR resultObjectAsJson) = 0;
};
MURBO_STANDIN_IID(ICoreWebView2ExecuteScriptCompletedHandler,
                  "deada4d3-7db2-405e-b067-7076759b42b4")

struct ICoreWebView2WebResourceRequestedEventHandler : public IUnknown {
  // A response must be put on args before Invoke returns, unless a deferral was taken from args to
  // keep the event open.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};
MURBO_STANDIN_IID(ICoreWebView2WebResourceRequestedEventHandler,
                  "e2cf51d1-a139-4180-8590-ed08855c303e")

struct ICoreWebView2WebMessageReceivedEventHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};
MURBO_STANDIN_IID(ICoreWebView2WebMessageReceivedEventHandler,
                  "38d67dcc-36be-4d2a-8c74-af3654bbffee")

struct ICoreWebView2ContentLoadingEventHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2ContentLoadingEventArgs* args) = 0;
};
MURBO_STANDIN_IID(ICoreWebView2ContentLoadingEventHandler, "f459faa8-bfda-4262-b4ab-2d083800a1d3")

// Objects of the runtime: only the members the host calls.
struct ICoreWebView2WebResourceResponse : public IUnknown {};
MURBO_STANDIN_IID(ICoreWebView2WebResourceResponse, "ee7a776e-af2d-48a2-91a8-dfe69574a1ce")

struct ICoreWebView2Environment : public IUnknown {
  // Asynchronous: the return value tells only whether creation was started. The controller, or the
  // reason there is none, comes to the handler later, while the thread pumps messages.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  // Takes all the headers as one string, and returns the response with a reference that the caller
  // owns.
  virtual HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) = 0;
};
MURBO_STANDIN_IID(ICoreWebView2Environment, "35683167-ca3d-44a0-ad52-0f9c8b7c76db")

struct ICoreWebView2Controller : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  // Ends the web view for good. Releasing the references alone does not replace this call when
  // others still hold some.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  // Returns an added reference, which the caller must release apart from the controller's own.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;
};
MURBO_STANDIN_IID(ICoreWebView2Controller, "4a8eb5ff-28ce-418d-bdf5-688966e12b58")

struct ICoreWebView2Controller2 : public ICoreWebView2Controller {
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) = 0;
};
MURBO_STANDIN_IID(ICoreWebView2Controller2, "a7b900db-b7c5-4194-8726-a3058aff89c6")

struct ICoreWebView2Controller3 : public ICoreWebView2Controller2 {};
MURBO_STANDIN_IID(ICoreWebView2Controller3, "58e21369-a56c-484c-b260-42a8d6816e46")

struct ICoreWebView2Controller4 : public ICoreWebView2Controller3 {
  virtual HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) = 0;
};
MURBO_STANDIN_IID(ICoreWebView2Controller4, "f8867c34-7092-4070-984f-90f96008cedd")

struct ICoreWebView2Settings : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) = 0;
  // While this is off, messages the page posts to the host do not arrive.
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL isWebMessageEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL isStatusBarEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL areDevToolsEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;
};
MURBO_STANDIN_IID(ICoreWebView2Settings, "f810cb9d-ca21-4869-8d5e-29c59c7496eb")

struct ICoreWebView2Settings2 : public ICoreWebView2Settings {};
struct ICoreWebView2Settings3 : public ICoreWebView2Settings2 {};
struct ICoreWebView2Settings4 : public ICoreWebView2Settings3 {};
struct ICoreWebView2Settings5 : public ICoreWebView2Settings4 {
  virtual HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL enabled) = 0;
};
MURBO_STANDIN_IID(ICoreWebView2Settings5, "04cd9c6d-0c0a-4421-8c43-46a75d171159")

struct ICoreWebView2Settings6 : public ICoreWebView2Settings5 {
  virtual HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL enabled) = 0;
};
MURBO_STANDIN_IID(ICoreWebView2Settings6, "be586870-6099-43ee-bd3c-5308ee6892ef")

struct ICoreWebView2HttpRequestHeaders : public IUnknown {
  // Fails for a header the request does not have, which is why the host asks Contains first.
  virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) = 0;
};
MURBO_STANDIN_IID(ICoreWebView2HttpRequestHeaders, "a70394be-b04e-49e0-a32a-c909c3ce521d")

struct ICoreWebView2WebResourceRequest : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
  // The stream can be null for a request without a body, so callers must test the pointer as well
  // as the result.
  virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) = 0;
};
MURBO_STANDIN_IID(ICoreWebView2WebResourceRequest, "e0d0fb5a-bcc4-4f8f-b236-6f570442dd66")

struct ICoreWebView2Deferral : public IUnknown {
  // Ends the postponed event. Until it is called the request stays pending, so each deferral taken
  // needs one call.
  virtual HRESULT STDMETHODCALLTYPE Complete() = 0;
};
MURBO_STANDIN_IID(ICoreWebView2Deferral, "c3b2d469-4742-44b7-9e12-cdf9ec673c90")

struct ICoreWebView2WebResourceRequestedEventArgs : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};
MURBO_STANDIN_IID(ICoreWebView2WebResourceRequestedEventArgs,
                  "1d1aaa2c-85b1-4f99-9ef9-1c0e327e8c50")

struct ICoreWebView2WebMessageReceivedEventArgs : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  // Fails when the page posted something other than a string, which lets a caller tell text
  // messages from posted objects.
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* webMessageAsString) = 0;
};
MURBO_STANDIN_IID(ICoreWebView2WebMessageReceivedEventArgs, "3edb85aa-608f-493f-87f4-2e003aa0abe9")

struct ICoreWebView2ContentLoadingEventArgs : public IUnknown {};
MURBO_STANDIN_IID(ICoreWebView2ContentLoadingEventArgs, "d239f0a6-d03e-49e8-9965-f36321b1c3ee")

struct ICoreWebView2 : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  // Success means that the navigation was started, not that the page has loaded.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  // The script runs in each document created after registration, before the document's own
  // scripts. Registration is asynchronous, and its end is reported to the handler.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR javaScript,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
  // Without a matching filter, add_WebResourceRequested raises nothing. An asterisk in the uri
  // matches any run of characters.
  virtual HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* eventHandler,
                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;
  // The text must be valid JSON; the page's message event receives the parsed value.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(
      ICoreWebView2ContentLoadingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0;
};
MURBO_STANDIN_IID(ICoreWebView2, "23c1f28b-0773-4aac-b244-02b29a224bfc")

#undef MURBO_STANDIN_IID
