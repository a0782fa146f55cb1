// A FAKE WebView2 runtime: EBWebView\x64\EmbeddedBrowserWebView.dll for
// Microsoft's real WebView2Loader.dll, which loads it from the folder that
// the BrowserExecutableFolder override names and calls its
// CreateWebViewEnvironmentWithOptionsInternal export. It renders nothing. It
// implements the runtime's side of the interfaces of Microsoft's WebView2.h
// (so the host is driven through the binary layout that ships), plays a
// fixed scenario against the host on the host's own UI thread, and writes
// everything it sees, one JSON object per line, to the file named by
// MURBO_FAKE_RUNTIME_LOG. tests/windows/webview_checks.py reads that log.
//
// Environment of the process (set by the checks):
//   MURBO_FAKE_RUNTIME_LOG       the log file (a Windows path)
//   MURBO_FAKE_RUNTIME_ASSETS    the page's file names, separated by "|"
//   MURBO_FAKE_RUNTIME_SCENARIO  "full" (default), "start", "browser-exit" or "hold";
//                                "entry-fails": the entry point answers E_FAIL,
//                                "environment-fails": the completion handler
//                                receives E_FAIL (a runtime that cannot start)
//   MURBO_FAKE_RUNTIME_RELEASE   "hold": the window closes once this file exists

#include <windows.h>
// After windows.h, whose types these use.
#include <bcrypt.h>
#include <shlwapi.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "event_handlers.hpp"
#include "fake_runtime_version.h"
#include "recording.hpp"
#include "webview2_stubs.hpp"
#include "win/com_ptr.hpp"
#include "win/game_lock.hpp"

namespace fake_runtime {
namespace {

using json = nlohmann::json;
using murbo::win::ComPtr;

// A copyable reference, for the tasks (std::function copies what it holds).
template <class T>
class Shared {
 public:
  // Adds a reference for this copy; the destructor gives back exactly one, and a null object is
  // left uncounted on both sides.
  explicit Shared(T* object) : object_(object) {
    if (object_) object_->AddRef();
  }
  Shared(const Shared& other) : Shared(other.object_) {}
  // Deleted because a memberwise assignment would copy the bare pointer: the old object would stay
  // referenced and the new one would be released once too often.
  Shared& operator=(const Shared&) = delete;
  // A move copies (one more reference, released with the source): all a
  // task needs, and nothing to get wrong.
  Shared(Shared&& other) noexcept : Shared(other.object_) {}
  Shared& operator=(Shared&&) = delete;
  ~Shared() {
    if (object_) object_->Release();
  }
  T* operator->() const { return object_; }

 private:
  T* object_;
};

// --- Text ------------------------------------------------------------------

std::string utf8(const wchar_t* text) {
  // Null and empty text both give an empty string. With the length -1 the size found below
  // includes the terminator, so "abc" measures 4 and the string is made 3 long; a conversion that
  // fails measures 0 and also gives an empty string.
  if (!text || !*text) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  // This writes the terminator as well, one place past size(), onto the string's own closing null;
  // writing a zero there is allowed.
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}
std::string utf8(const std::wstring& text) { return utf8(text.c_str()); }

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  // The length is given, unlike in utf8(), so the size counts no terminator and a null character
  // inside the text is converted like any other.
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// The receiver of a COM string frees it with CoTaskMemFree, so it has to come from CoTaskMemAlloc.
// The block includes the terminator: three characters need 8 bytes with Windows' two-byte wchar_t.
// Null when memory runs out.
LPWSTR co_copy(const std::wstring& text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (out) std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return out;
}

// Common end of the string getters: a null out pointer is refused, a failed allocation becomes
// E_OUTOFMEMORY with the out pointer null, and on success the caller owns the copy.
HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = co_copy(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Calls a getter that hands out a string allocated with CoTaskMemAlloc.
template <class Getter>
std::optional<std::string> take(Getter getter) {
  // The text starts as null and is freed whatever the getter answered, since CoTaskMemFree accepts
  // null. A failed getter gives nullopt, which read_options() logs as "<failed>"; a getter that
  // succeeds with a null string gives an empty one, so the log keeps the two apart.
  LPWSTR text = nullptr;
  const HRESULT result = getter(&text);
  std::optional<std::string> out;
  if (SUCCEEDED(result)) out = utf8(text);
  CoTaskMemFree(text);
  return out;
}

std::string environment(const wchar_t* name) {
  wchar_t buffer[32768];
  // The result is 0 for an unset variable and the size needed, above the buffer's, for a value
  // that does not fit. Both give an empty string, so callers see unset, empty and oversized values
  // alike.
  const DWORD size = GetEnvironmentVariableW(name, buffer, 32768);
  return size > 0 && size < 32768 ? utf8(buffer) : std::string();
}

std::string hex_of(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", pointer);
  return text;
}

std::string iid_text(REFIID iid) {
  wchar_t text[64];
  StringFromGUID2(iid, text, 64);
  return utf8(text);
}

std::string sha256(const std::string& bytes) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  unsigned char digest[32] = {};
  // BCrypt functions return an NTSTATUS, where 0 is success. Without a provider the result is an
  // empty string instead of the 64 hex digits of a digest.
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return {};
  if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
    // BCryptHashData only reads the bytes, but its parameter is not declared const, hence the
    // cast.
    BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                   static_cast<ULONG>(bytes.size()), 0);
    BCryptFinishHash(hash, digest, sizeof digest, 0);
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(algorithm, 0);
  std::string out;
  for (unsigned char byte : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", byte);
    out += two;
  }
  return out;
}

// Reads a stream from its current position to its end.
using murbo::win::fake::read_stream;

bool wildcard_match(const wchar_t* pattern, const wchar_t* text) {
  if (*pattern == L'\0') return *text == L'\0';
  if (*pattern == L'*') {
    // The empty tail is tried before the end of the text stops the loop, so "a*" also matches "a".
    // A null cannot be stepped over, which keeps the pointer inside the string.
    for (const wchar_t* at = text;; ++at) {
      if (wildcard_match(pattern + 1, at)) return true;
      if (*at == L'\0') return false;
    }
  }
  return *text != L'\0' && *pattern == *text && wildcard_match(pattern + 1, text + 1);
}

// --- The log ----------------------------------------------------------------

class Log {
 public:
  // A second call keeps the file already open. Without the variable there is no file, and write()
  // then only counts. OPEN_ALWAYS with FILE_APPEND_DATA keeps earlier content and adds at the end,
  // so runs one after another can share a log; FILE_SHARE_READ lets it be read while the program
  // still runs.
  void open() {
    if (file_ != INVALID_HANDLE_VALUE) return;
    const std::wstring path = wide(environment(L"MURBO_FAKE_RUNTIME_LOG"));
    if (path.empty()) return;
    file_ = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  void write(const char* event, json record = json::object()) {
    // The number is taken whether or not there is a file. It starts at 1 in each process and gives
    // the order of events, which the checks need to tell what came before what.
    record["seq"] = ++seq_;
    record["event"] = event;
    // The replace handler puts a substitute character for bytes that are not UTF-8, such as a
    // small image logged as a response's body. By default dump() would throw there, and the
    // exception would unwind through a COM call into the host.
    const std::string line = record.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    if (file_ == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
  long seq() const { return seq_; }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  long seq_ = 0;
};

// --- Timers on the host's UI thread -----------------------------------------

class Tasks {
 public:
  // Runs `task` on this thread after `ms`, from the host's own message loop.
  void after(UINT ms, std::function<void()> task) {
    // Created at the first use, so it belongs to the thread of that call, and the timers fire only
    // when that thread dispatches messages. This is why the first task has to be set on the host's
    // UI thread.
    if (!window_) create();
    // Ids count up and are not used again, so a WM_TIMER that arrives late cannot pick up a task
    // meant for another timer. Even a delay of 0 goes through the message loop: the task never
    // runs inside the call that set it.
    const UINT_PTR id = next_++;
    tasks_[id] = std::move(task);
    SetTimer(window_, id, ms, nullptr);
  }

 private:
  void create() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &Tasks::procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"MurboFakeWebView2Tasks";
    RegisterClassW(&window_class);
    // A message-only window is not shown and EnumWindows does not list it, so it stays out of the
    // windows the fake logs for the host.
    window_ = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                              nullptr, window_class.hInstance, this);
    // Setting this after the creation is early enough: only WM_TIMER reads it, and no timer exists
    // yet.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_TIMER) {
      auto* self = reinterpret_cast<Tasks*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      // A Windows timer repeats until it is killed, and each task is to run once.
      KillTimer(window, wparam);
      if (self) {
        auto found = self->tasks_.find(wparam);
        if (found != self->tasks_.end()) {
          // Moved out and erased before it is called, so that it cannot run twice if it enters a
          // nested message loop. The references the task holds are released when this local goes,
          // right after the call.
          auto task = std::move(found->second);
          self->tasks_.erase(found);
          task();
        }
      }
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  HWND window_ = nullptr;
  UINT_PTR next_ = 1;
  std::map<UINT_PTR, std::function<void()>> tasks_;
};

// --- Objects ------------------------------------------------------------------

struct ObjectState {
  // The kind is kept as a bare pointer, so it has to be a string literal or otherwise outlive the
  // object. The log names objects by it, and RequestedArgs::finish() recognises a response by it.
  explicit ObjectState(const char* kind_name) : kind(kind_name) {}
  virtual ~ObjectState() { drop_handlers(); }
  ObjectState(const ObjectState&) = delete;
  ObjectState& operator=(const ObjectState&) = delete;

  // Needed at close as well as at destruction: a handler may itself hold the object that raises
  // its event, and such a cycle would keep both alive for good.
  void drop_handlers() { handlers.clear(); }
  template <class H>
  std::vector<ComPtr<H>> handlers_of(const char* event) const {
    // The list is returned by value, so the loops that raise events go over a copy. A handler may
    // then add or remove handlers, or close the web view, while it is being called.
    return handlers.of<H>(event);
  }
  bool has_handlers(const char* event) const { return handlers.has(event); }
  // Lets DllMain log how many references are left on an object that is still alive when the
  // process ends.
  virtual ULONG references() const = 0;

  const char* kind;
  // The BOOL properties by name, without "get_" or "put_". Reading a name that is not here is
  // answered with E_NOTIMPL, so the constructors enter the defaults of the properties they model.
  std::map<std::string, BOOL> flags;
  murbo::win::fake::EventHandlers handlers;
};

class Runtime;
Runtime& runtime();

// Base of the fake's COM objects. Stub supplies the interface's methods, and ObjectState the
// properties and handlers. The constructor enters the object in runtime().objects and the
// destructor takes it out, which is how the stubs' hooks get from a bare pointer to its state. The
// reference count is a plain integer, so objects must be used on one thread.
template <class Stub>
class Object : public Stub, public ObjectState {
 public:
  explicit Object(const char* kind_name);
  ~Object() override;
  // Reference counted: never copied, only pointed to.
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // Kept in a local, because count_ no longer exists once the object has deleted itself.
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  ULONG references() const override { return count_; }
  // The address the stubs hand to the hooks as their `this`. The object has two bases at different
  // addresses, so the cast to Stub decides which one is the key; the address of the ObjectState
  // part would not be found.
  const void* key() const { return static_cast<const Stub*>(this); }

 private:
  ULONG count_ = 1;
};

// A new object starts with a count of 1, and the ComPtr takes over that reference without adding
// another. Where detach() follows, the same reference goes on to the caller.
template <class T, class... A>
ComPtr<T> make(A&&... args) {
  return ComPtr<T>::adopt(new T(std::forward<A>(args)...));
}

class WebView;
class Controller;
class Environment;

// The state that the objects, the hooks and the entry point share. There is no locking: it relies
// on the host making its calls on the UI thread, whose message loop also runs the tasks.
class Runtime {
 public:
  Log log;
  Tasks tasks;
  // From an object's Stub address to its state. The pointers hold no reference; an entry lives
  // exactly as long as its object.
  std::map<const void*, ObjectState*> objects;
  std::vector<std::string> assets;
  std::string scenario = "full";
  int environments = 0;
  int controllers = 0;
  // One counter for the handlers of all objects, so no two registrations share a token. It starts
  // at 1, and a token left at zero therefore belongs to nobody.
  INT64 next_token = 1;
  // Not owned: a controller enters itself when constructed and leaves when destroyed.
  // settings_state() looks controllers up here.
  std::map<int, Controller*> controller_by_index;
  // Deferrals taken and not yet completed. What is left when the process ends is logged, so a
  // request the host forgot to answer shows.
  int pending_requests = 0;
  int refuse_responses = 0;  // CreateWebResourceResponse calls still to fail
  bool started = false;
  std::wstring profile;  // where the profile is kept
  // The stand-in for the browser process: a real process (a suspended
  // cmd.exe) that ends a moment after the web view using it is closed, as
  // the real one does; those still ending are ended with the DLL.
  PROCESS_INFORMATION browser{};
  std::vector<HANDLE> ending_browsers;

  DWORD browser_process_id() {
    // Started at the first question and the same for later ones, until end_browser_later() clears
    // the record; a web view that asks after that gets a new process. A failed start gives 0,
    // which get_BrowserProcessId turns into E_FAIL.
    if (browser.hProcess) return browser.dwProcessId;
    wchar_t system[MAX_PATH] = L"";
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring command = std::wstring(L"\"") + system + L"\\cmd.exe\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // CreateProcessW may write to the command line, so it gets the string's own buffer and not a
    // constant. The process is suspended and never resumed: it runs nothing and exists only as a
    // process id that can be opened and waited for, until TerminateProcess ends it.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                        CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &browser)) {
      browser = {};
      return 0;
    }
    CloseHandle(browser.hThread);
    log.write("browser_process_started", {{"pid", browser.dwProcessId}});
    return browser.dwProcessId;
  }

  // Whether a window of the program holds the game's lock in the profile's folder.
  bool lock_held() const {
    // Share mode 0 asks for the file alone, so the open fails with a sharing violation as long as
    // anybody has it open. A missing file fails with another error and counts as not held.
    const std::wstring name = profile + L"\\game.lock";
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // Closed at once, or the fake itself would keep the host from taking the lock. The error code
    // is read below only when the open failed, so this call cannot change the result.
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
  }

  void end_browser_later() {
    if (!browser.hProcess) return;
    HANDLE process = browser.hProcess;
    const DWORD pid = browser.dwProcessId;
    // Cleared now and not when the process ends, so a web view created within the next 300 ms
    // starts a process of its own instead of getting one that is about to go.
    browser = {};
    // If the program ends before the task has run, DllMain finds the handle here and ends the
    // process.
    ending_browsers.push_back(process);
    tasks.after(300, [this, process, pid] {
      // Looked at while the process still lives: the record tells whether the lock was still held
      // up to the end of the browser process, or let go of too early.
      const bool held = lock_held();
      TerminateProcess(process, 0);
      // TerminateProcess only asks for the end and returns. The wait, five seconds at most, puts
      // the "browser_process_exited" record after the process is really gone.
      WaitForSingleObject(process, 5000);
      std::erase(ending_browsers, process);
      CloseHandle(process);
      log.write("browser_process_exited", {{"pid", pid}, {"lock_held", held}});
    });
  }

  void start() {
    // Once per process, however many environments the host asks for. DllMain reads the same flag
    // to know whether the entry point was ever called.
    if (started) return;
    started = true;
    log.open();
    scenario = environment(L"MURBO_FAKE_RUNTIME_SCENARIO");
    if (scenario.empty()) scenario = "full";
    std::string list = environment(L"MURBO_FAKE_RUNTIME_ASSETS");
    // Splits at the bars and skips empty names. With "a.js||b.css" the first bar is at 4 and gives
    // "a.js", the next at 5 gives an empty name, and from 6 no bar is left, so the rest, "b.css",
    // is the last name. A bar at the very end gives one more empty name, which is why `at` may
    // equal the size.
    for (std::size_t at = 0; !list.empty() && at <= list.size();) {
      const std::size_t bar = list.find('|', at);
      const std::string name = list.substr(at, bar == std::string::npos ? bar : bar - at);
      if (!name.empty()) assets.push_back(name);
      if (bar == std::string::npos) break;
      at = bar + 1;
    }
  }

  ObjectState* state_of(const void* object) {
    // Null for a pointer that is not a live object of the fake, for example a response the host
    // implemented itself.
    const auto found = objects.find(object);
    return found == objects.end() ? nullptr : found->second;
  }
};

Runtime& runtime() {
  static Runtime* instance = new Runtime();  // lives until the process ends
  return *instance;
}

template <class Stub>
Object<Stub>::Object(const char* kind_name) : ObjectState(kind_name) {
  runtime().objects[key()] = this;
}

template <class Stub>
Object<Stub>::~Object() {
  runtime().objects.erase(key());
}

template <class Stub>
HRESULT STDMETHODCALLTYPE Object<Stub>::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  // Whatever interface is accepted, IUnknown included, the answer is the same Stub pointer, so the
  // object keeps one identity as COM requires. A refusal nulls the out pointer and is logged with
  // the interface's id, so the log shows what the host asked for in vain.
  if (IsEqualIID(iid, IID_IUnknown) || Stub::stub_answers(iid)) {
    *out = static_cast<Stub*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  runtime().log.write("no_interface", {{"object", kind}, {"iid", iid_text(iid)}});
  return E_NOINTERFACE;
}

// --- Small objects ------------------------------------------------------------

using murbo::win::fake::HeaderPairs;

bool same_name(const std::string& a, const std::string& b) {
  // Header names compare without case, as in HTTP: "content-type" finds "Content-Type". The length
  // -1 lets the comparison run to the terminator, and TRUE is what ignores the case.
  return a.size() == b.size() &&
         CompareStringOrdinal(wide(a).c_str(), -1, wide(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The header list that requests and responses have in common. The pairs stay in the order they
// were given and a name may occur more than once.
template <class Stub>
class Headers : public Object<Stub> {
 public:
  explicit Headers(HeaderPairs pairs) : Object<Stub>("headers"), pairs_(std::move(pairs)) {}
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    // The first pair of that name wins. Without one the value is nulled, so a caller that ignores
    // the result does not free a stray pointer.
    for (const auto& [n, v] : pairs_) {
      if (same_name(n, utf8(name))) return copy_out(wide(v), value);
    }
    if (value) *value = nullptr;
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
    if (!value) return E_POINTER;
    *value = FALSE;
    for (const auto& entry : pairs_) {
      if (same_name(entry.first, utf8(name))) *value = TRUE;
    }
    return S_OK;
  }
  const HeaderPairs& pairs() const { return pairs_; }

 protected:
  HeaderPairs pairs_;
};

class RequestHeaders final : public Headers<StubICoreWebView2HttpRequestHeaders> {
 public:
  using Headers::Headers;
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override {
    pairs_.emplace_back(utf8(name), utf8(value));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR) override { return S_OK; }
};

class ResponseHeaders final : public Headers<StubICoreWebView2HttpResponseHeaders> {
 public:
  using Headers::Headers;
  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override {
    pairs_.emplace_back(utf8(name), utf8(value));
    return S_OK;
  }
  const HeaderPairs& all() const { return pairs_; }
};

// The header block CreateWebResourceResponse takes: "Name: value" lines.
HeaderPairs parse_headers(const std::string& text, json& faults) {
  // Lines the parser rejects do not make the response fail. They go into `faults`, travel with the
  // Response and are logged as "header_faults", so a malformed header block from the host shows up
  // in the checks.
  std::vector<std::string> bad;
  HeaderPairs out = murbo::win::fake::parse_header_block(text, &bad);
  for (const std::string& line : bad) faults.push_back(line);
  return out;
}

// A response as the host built it through CreateWebResourceResponse. It shares the host's stream
// and does not read it on creation, but in describe(), when the request is finished.
class Response final : public Object<StubICoreWebView2WebResourceResponse> {
 public:
  Response(IStream* content, int status, std::string reason, HeaderPairs headers, json faults)
      : Object("response"),
        content_(ComPtr<IStream>::retain(content)),
        status_(status),
        reason_(std::move(reason)),
        headers_(make<ResponseHeaders>(std::move(headers))),
        faults_(std::move(faults)) {}
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    // The pattern of the getters that hand out an object: clone() takes a reference for the caller
    // and detach() gives it away, so this object keeps its own and the caller must release the
    // other.
    if (!content) return E_POINTER;
    *content = content_.clone().detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
    content_ = ComPtr<IStream>::retain(content);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override {
    if (!headers) return E_POINTER;
    *headers = headers_.clone().detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
    if (!status) return E_POINTER;
    *status = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override {
    status_ = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
    return copy_out(wide(reason_), reason);
  }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
    reason_ = utf8(reason);
    return S_OK;
  }

  // What the web view would hand to the page.
  json describe() const {
    json out = {{"status", status_}, {"reason", reason_}, {"header_faults", faults_}};
    json headers = json::array();
    for (const auto& [name, value] : headers_->all()) headers.push_back({name, value});
    out["headers"] = headers;
    if (content_) {
      // read_stream() reads from the current position, and a host that has just written the stream
      // may have left it at the end; without the rewind the body would seem empty.
      const LARGE_INTEGER start{};
      content_->Seek(start, STREAM_SEEK_SET, nullptr);
    }
    const auto body = read_stream(content_.get());
    // Tells a response that gave nothing to read from one with an empty body, since both are
    // logged with the size 0.
    out["has_body"] = body.has_value();
    const std::string bytes = body.value_or(std::string());
    out["body_size"] = bytes.size();
    out["body_sha256"] = sha256(bytes);
    // Up to 16 KiB the body itself is logged, for the checks to look into; a larger one is
    // compared by its size and hash alone.
    if (bytes.size() <= 16384) out["body"] = bytes;
    return out;
  }

 private:
  ComPtr<IStream> content_;
  int status_;
  std::string reason_;
  ComPtr<ResponseHeaders> headers_;
  json faults_;
};

class Request final : public Object<StubICoreWebView2WebResourceRequest> {
 public:
  Request(std::wstring uri, std::wstring method, std::optional<std::string> body,
          HeaderPairs headers)
      : Object("request"),
        uri_(std::move(uri)),
        method_(std::move(method)),
        headers_(make<RequestHeaders>(std::move(headers))) {
    // SHCreateMemStream copies the bytes, so `body` may go afterwards, and its result already
    // carries the reference that adopt() takes over. Without a body content_ stays null, which is
    // how the scenario's "bodyless" request reaches the host.
    if (body) {
      content_ = ComPtr<IStream>::adopt(SHCreateMemStream(
          reinterpret_cast<const BYTE*>(body->data()), static_cast<UINT>(body->size())));
    }
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    return copy_out(method_, method);
  }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    if (!content) return E_POINTER;
    *content = content_.clone().detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
    if (!headers) return E_POINTER;
    *headers = headers_.clone().detach();
    return S_OK;
  }

 private:
  std::wstring uri_;
  std::wstring method_;
  ComPtr<IStream> content_;
  ComPtr<RequestHeaders> headers_;
};

class Deferral final : public Object<StubICoreWebView2Deferral> {
 public:
  explicit Deferral(std::function<void()> done) : Object("deferral"), done_(std::move(done)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    // A deferral completes once. done_ is empty after the first call, so a second one, or one made
    // from inside done(), gets ERROR_INVALID_STATE.
    if (!done_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    auto done = std::move(done_);
    // A moved-from std::function may still hold something, so it is emptied by hand for the check
    // above to work.
    done_ = nullptr;
    done();
    return S_OK;
  }

 private:
  std::function<void()> done_;
};

// One request raised to the host. It carries the request to the handlers, takes the response and
// logs the outcome in finish(): WebView::request() calls that when no deferral is open after the
// handlers have run, and a deferral calls it on completion.
class RequestedArgs final : public Object<StubICoreWebView2WebResourceRequestedEventArgs> {
 public:
  RequestedArgs(ComPtr<Request> request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, json record)
      : Object("web_resource_requested_args"),
        request_(std::move(request)),
        context_(context),
        record_(std::move(record)) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    if (!request) return E_POINTER;
    *request = request_.clone().detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
    if (!response) return E_POINTER;
    *response = response_.clone().detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // A later response replaces an earlier one. The calls are counted apart, so the log shows a
    // request that was answered twice.
    response_ = ComPtr<ICoreWebView2WebResourceResponse>::retain(response);
    ++responses_set_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  HRESULT STDMETHODCALLTYPE
  get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    if (!context) return E_POINTER;
    *context = context_;
    return S_OK;
  }

  bool deferred() const { return deferred_ && !completed_; }
  // Logs what became of the request: answered, or on to the network.
  void finish(const char* how) {
    json record = record_;
    // Neither answered nor deferred: the engine sends it on to the network.
    record["how"] = response_ || deferred_ ? how : "network";
    record["deferred"] = deferred_;
    record["responses_set"] = responses_set_;
    record["answered"] = static_cast<bool>(response_);
    if (response_) {
      // Our own objects only: the host must answer with what the
      // environment created.
      const ObjectState* state = runtime().state_of(response_.get());
      // An object in the registry with the kind "response" was made by Response, which is what
      // makes the cast below valid. Anything else is logged as foreign without being looked into.
      if (state && std::strcmp(state->kind, "response") == 0) {
        record["response"] = static_cast<const Response*>(response_.get())->describe();
      } else {
        record["response_foreign"] = true;
      }
    }
    runtime().log.write("served", record);
  }

 private:
  ComPtr<Request> request_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
  json record_;
  ComPtr<ICoreWebView2WebResourceResponse> response_;
  int responses_set_ = 0;
  bool deferred_ = false;
  bool completed_ = false;
};

HRESULT STDMETHODCALLTYPE RequestedArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
  if (!deferral) return E_POINTER;
  // One deferral to a request: the members below describe a single one, and a second would count
  // and finish the request again.
  if (deferred_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  // If the host never completes the deferral, the arguments stay alive and pending_requests stays
  // raised. Both then appear in the "process_exit" record.
  deferred_ = true;
  ++runtime().pending_requests;
  // The deferral keeps the arguments alive until it is completed, as the
  // engine's does.
  AddRef();
  *deferral = make<Deferral>([this] {
                completed_ = true;
                --runtime().pending_requests;
                finish("deferred");
                // Gives back the AddRef above and has to come last: it may delete the arguments,
                // and nothing after it may use `this`.
                Release();
              }).detach();
  return S_OK;
}

class MessageArgs final : public Object<StubICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // A string message (postMessage of a string), or with `as_json` one of
  // any other value, `text` then being its JSON.
  MessageArgs(std::wstring source, std::wstring text, bool as_json = false)
      : Object("web_message_args"),
        source_(std::move(source)),
        text_(std::move(text)),
        as_json_(as_json) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    return copy_out(source_, source);
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
    // A string message has to be turned into JSON text, quoted and escaped: hi becomes "hi" with
    // its quotes. With as_json_ the text is JSON already and is passed on as it stands.
    return copy_out(as_json_ ? text_ : wide(json(utf8(text_)).dump()), value);
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
    // As the runtime does for a message that is not a string.
    if (as_json_) return E_INVALIDARG;
    return copy_out(text_, value);
  }

 private:
  std::wstring source_;
  std::wstring text_;
  bool as_json_;
};

class ContentLoadingArgs final : public Object<StubICoreWebView2ContentLoadingEventArgs> {
 public:
  // There is no getter for the flag here: the stub answers BOOL properties from `flags` through
  // get_flag() and put_flag(). The other argument classes and the settings rely on this too.
  ContentLoadingArgs() : Object("content_loading_args") { flags["IsErrorPage"] = FALSE; }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (!id) return E_POINTER;
    *id = 1;
    return S_OK;
  }
};

class NavigationStartingArgs final : public Object<StubICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit NavigationStartingArgs(std::wstring uri)
      : Object("navigation_starting_args"), uri_(std::move(uri)) {
    flags["IsUserInitiated"] = FALSE;
    flags["IsRedirected"] = FALSE;
    // A handler of the host sets this through put_flag(), and WebView::load() reads it back once
    // the handlers have run.
    flags["Cancel"] = FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) override {
    if (!headers) return E_POINTER;
    *headers = make<RequestHeaders>(HeaderPairs{}).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (!id) return E_POINTER;
    *id = 1;
    return S_OK;
  }

 private:
  std::wstring uri_;
};

class NavigationCompletedArgs final : public Object<StubICoreWebView2NavigationCompletedEventArgs> {
 public:
  NavigationCompletedArgs() : Object("navigation_completed_args") { flags["IsSuccess"] = TRUE; }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    if (!status) return E_POINTER;
    *status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    if (!id) return E_POINTER;
    *id = 1;
    return S_OK;
  }
};

class ProcessFailedArgs final : public Object<StubICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
      : Object("process_failed_args"), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    if (!kind) return E_POINTER;
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class NewWindowArgs final : public Object<StubICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit NewWindowArgs(std::wstring uri) : Object("new_window_args"), uri_(std::move(uri)) {
    flags["Handled"] = FALSE;
    flags["IsUserInitiated"] = TRUE;
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
    // Kept apart from the pointer, so that a call with null can be told from no call at all.
    new_window_set_ = true;
    new_window_ = ComPtr<ICoreWebView2>::retain(window);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override {
    if (!window) return E_POINTER;
    *window = new_window_.clone().detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    if (!deferral) return E_POINTER;
    // Completing this deferral does nothing. new_window() writes its record as soon as the
    // handlers return, and the record says whether a deferral was taken.
    deferred_ = true;
    *deferral = make<Deferral>([] {}).detach();
    return S_OK;
  }
  json describe() const {
    return {{"handled", flags.at("Handled") != FALSE},
            {"new_window_set", new_window_set_},
            {"new_window", static_cast<bool>(new_window_)},
            {"deferred", deferred_}};
  }

 private:
  std::wstring uri_;
  ComPtr<ICoreWebView2> new_window_;
  bool new_window_set_ = false;
  bool deferred_ = false;
};

class Settings final : public Object<StubICoreWebView2Settings9> {
 public:
  Settings() : Object("settings") {
    // The engine's defaults, so that a setting the host leaves alone shows.
    for (const char* on :
         {"IsScriptEnabled", "IsWebMessageEnabled", "AreDefaultScriptDialogsEnabled",
          "IsStatusBarEnabled", "AreDevToolsEnabled", "AreDefaultContextMenusEnabled",
          "AreHostObjectsAllowed", "IsZoomControlEnabled", "IsBuiltInErrorPageEnabled",
          "AreBrowserAcceleratorKeysEnabled", "IsGeneralAutofillEnabled", "IsPinchZoomEnabled",
          "IsSwipeNavigationEnabled", "IsReputationCheckingRequired"}) {
      flags[on] = TRUE;
    }
    flags["IsPasswordAutosaveEnabled"] = FALSE;
    flags["IsNonClientRegionSupportEnabled"] = FALSE;
  }
};

// --- The web view -------------------------------------------------------------

struct Filter {
  // May hold stars and has to match the whole address of a request, as wildcard_match() compares
  // it.
  std::wstring pattern;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
};

// Both sides of a web view: the COM methods log what the host calls, and the methods after them
// act the page and raise the events. Answers that come later run as tasks with a Shared reference
// to the web view, so it outlives the host's last Release until they have run. After close() it
// raises no more events and refuses the calls that check closed_.
class WebView final : public Object<StubICoreWebView2> {
 public:
  WebView(int index, HWND parent)
      : Object("webview"), index_(index), parent_(parent), settings_(make<Settings>()) {}

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    if (!settings) return E_POINTER;
    *settings = settings_.clone().detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return copy_out(source_, uri); }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override {
    if (!value) return E_POINTER;
    *value = runtime().browser_process_id();
    return *value != 0 ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
    runtime().log.write("navigate_to_string",
                        {{"webview", index_}, {"length", html ? std::wcslen(html) : 0}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE Stop() override {
    runtime().log.write("stop", {{"webview", index_}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override {
    runtime().log.write("remove_script", {{"webview", index_}, {"id", utf8(id)}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    runtime().log.write("execute_script", {{"webview", index_}, {"script", utf8(script)}});
    // No script is run. The handler gets "null", the JSON of an empty result, on a later turn of
    // the message loop, and `keep` holds it until then.
    auto keep = Shared<ICoreWebView2ExecuteScriptCompletedHandler>(handler);
    runtime().tasks.after(0, [keep] { keep->Invoke(S_OK, L"null"); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    filters_.push_back({uri, context});
    runtime().log.write("add_filter",
                        {{"webview", index_}, {"uri", utf8(uri)}, {"context", context}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    runtime().log.write("remove_filter",
                        {{"webview", index_}, {"uri", utf8(uri)}, {"context", context}});
    // Pattern and context must both equal those of the add call, and one entry goes per call, so a
    // filter added twice has to be removed twice.
    for (auto at = filters_.begin(); at != filters_.end(); ++at) {
      if (at->pattern == uri && at->context == context) {
        filters_.erase(at);
        return S_OK;
      }
    }
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR text) override {
    runtime().log.write("post_web_message_json", {{"webview", index_}, {"json", utf8(text)}});
    // The message is logged even when the web view is closed, so the checks can see a host that
    // still posts after Close.
    return closed_ ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    runtime().log.write("post_web_message_string", {{"webview", index_}, {"text", utf8(text)}});
    return closed_ ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
  }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override {
    runtime().log.write("open_dev_tools", {{"webview", index_}});
    return S_OK;
  }

  // --- What the page does, played by the scenario.

  // One request of the page: raised to the host when a filter matches,
  // else it would go to the network.
  void request(const std::wstring& uri, const std::wstring& method,
               COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, std::optional<std::string> body,
               HeaderPairs headers, const char* label) {
    json record = {{"webview", index_},      {"label", label},     {"uri", utf8(uri)},
                   {"method", utf8(method)}, {"context", context}, {"body_sent", body.has_value()}};
    bool matched = false;
    for (const Filter& filter : filters_) {
      // The pattern and the context both have to fit. A filter for stylesheets leaves a script
      // request alone even when its address matches, while one for ALL takes any context.
      if (wildcard_match(filter.pattern.c_str(), uri.c_str()) &&
          (filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == context)) {
        matched = true;
      }
    }
    record["filtered"] = matched;
    // The host is not asked about such a request. In the log it counts as one that would have left
    // for the network, which the checks can look for.
    if (!matched || closed_) {
      record["how"] = "network";
      runtime().log.write("served", record);
      return;
    }
    // The arguments get a copy of the record, because a deferral may be completed long after this
    // method has returned.
    auto args = make<RequestedArgs>(make<Request>(uri, method, std::move(body), std::move(headers)),
                                    context, record);
    for (auto& handler :
         handlers_of<ICoreWebView2WebResourceRequestedEventHandler>("WebResourceRequested")) {
      handler->Invoke(this, args.get());
    }
    // With a deferral open the outcome is not known yet. The arguments then live on by the
    // deferral's reference, and its Complete() writes the record.
    if (!args->deferred()) args->finish("at_once");
  }

  void message(const std::string& text, const char* label, bool as_json = false) {
    // Written before the handlers are called, so what the host does in answer to the message has
    // higher numbers in the log.
    runtime().log.write("message_sent", {{"webview", index_}, {"label", label}, {"text", text}});
    auto args = make<MessageArgs>(L"http://murbo.localhost/index.html", wide(text), as_json);
    for (auto& handler :
         handlers_of<ICoreWebView2WebMessageReceivedEventHandler>("WebMessageReceived")) {
      handler->Invoke(this, args.get());
    }
  }

  // The page loads: the document, then (the first time) every asset.
  void load(const std::wstring& uri, bool with_assets) {
    // Navigate and Reload only set a task, and the host may have closed the web view before it
    // ran.
    if (closed_) return;
    if (has_handlers("NavigationStarting")) {
      auto args = make<NavigationStartingArgs>(uri);
      for (auto& handler :
           handlers_of<ICoreWebView2NavigationStartingEventHandler>("NavigationStarting")) {
        handler->Invoke(this, args.get());
      }
      BOOL cancel = FALSE;
      args->get_Cancel(&cancel);
      runtime().log.write(
          "navigation_starting",
          {{"webview", index_}, {"uri", utf8(uri)}, {"cancelled", cancel != FALSE}});
      // A cancelled navigation leaves everything as it was: source_ keeps the old address, no
      // request is raised and no completion is reported.
      if (cancel) return;
    }
    source_ = uri;
    request(uri, L"GET", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT, std::nullopt, {}, "document");
    {
      auto args = make<ContentLoadingArgs>();
      for (auto& handler : handlers_of<ICoreWebView2ContentLoadingEventHandler>("ContentLoading")) {
        handler->Invoke(this, args.get());
      }
    }
    ++documents_;
    // The assets are requested one after another between the document and the completed event,
    // each with the page as its referrer, as a browser would fetch them.
    if (with_assets) {
      const std::wstring origin = origin_of(uri);
      for (const std::string& name : runtime().assets) {
        request(origin + L"/" + wide(name), L"GET", context_of(name), std::nullopt,
                {{"Referer", utf8(uri)}}, "asset");
      }
    }
    auto done = make<NavigationCompletedArgs>();
    for (auto& handler :
         handlers_of<ICoreWebView2NavigationCompletedEventHandler>("NavigationCompleted")) {
      handler->Invoke(this, done.get());
    }
    runtime().log.write("page_loaded",
                        {{"webview", index_}, {"uri", utf8(uri)}, {"documents", documents_}});
  }

  void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    runtime().log.write("process_failed", {{"webview", index_}, {"kind", kind}});
    auto args = make<ProcessFailedArgs>(kind);
    for (auto& handler : handlers_of<ICoreWebView2ProcessFailedEventHandler>("ProcessFailed")) {
      handler->Invoke(this, args.get());
    }
  }

  void new_window(const std::wstring& uri) {
    auto args = make<NewWindowArgs>(uri);
    // Whether anybody listens at all, logged as "has_handler". The "handled" in the same record is
    // another thing: the flag the host set on the arguments.
    const bool handled = has_handlers("NewWindowRequested");
    for (auto& handler :
         handlers_of<ICoreWebView2NewWindowRequestedEventHandler>("NewWindowRequested")) {
      handler->Invoke(this, args.get());
    }
    json record = args->describe();
    record["webview"] = index_;
    record["has_handler"] = handled;
    runtime().log.write("new_window_requested", record);
  }

  // Called by Controller::Close(). The host may keep its references for longer, so the object only
  // goes quiet here: its handlers are released, and a load that is still due ends at once.
  void close() {
    closed_ = true;
    drop_handlers();
    settings_->drop_handlers();
  }

  const std::string& script() const { return script_; }
  bool script_completed() const { return script_completed_; }
  int index() const { return index_; }
  HWND parent() const { return parent_; }
  bool closed() const { return closed_; }

 private:
  static std::wstring origin_of(const std::wstring& uri) {
    const std::size_t scheme = uri.find(L"://");
    const std::size_t slash = uri.find(L'/', scheme == std::wstring::npos ? 0 : scheme + 3);
    return uri.substr(0, slash);
  }
  static COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_of(const std::string& name) {
    // Compares the end of the name, with case. The size is checked first because name.size() - n
    // is unsigned and would wrap for a name shorter than the tail.
    auto ends = [&](const char* tail) {
      const std::size_t n = std::strlen(tail);
      return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
    };
    if (ends(".css")) return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET;
    if (ends(".js")) return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT;
    if (ends(".png")) return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE;
    if (ends(".html")) return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
    return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
  }

  int index_;
  HWND parent_;
  ComPtr<Settings> settings_;
  std::vector<Filter> filters_;
  std::wstring source_ = L"about:blank";
  std::string script_;
  bool script_completed_ = false;
  int navigations_ = 0;
  int documents_ = 0;
  bool closed_ = false;
};

// --- The scenario -------------------------------------------------------------

// Steps played one after another on the UI thread, each after its delay.
class Scenario {
 public:
  // The steps have to be added before run(): a waiting task refers to its step inside the vector,
  // and adding another could move them all.
  void then(UINT ms, std::function<void()> step) { steps_.emplace_back(ms, std::move(step)); }
  void run() { next(); }

 private:
  void next() {
    if (at_ >= steps_.size()) return;
    // The next timer is set only when a step has returned, so the delays add up: two steps of 300
    // ms run about 300 and 600 ms after run(), and a slow step pushes back those after it.
    auto& [ms, step] = steps_[at_++];
    runtime().tasks.after(ms, [this, &step = step] {
      step();
      next();
    });
  }
  std::vector<std::pair<UINT, std::function<void()>>> steps_;
  std::size_t at_ = 0;
};

// A JSON string constant of the injected script ("const NAME = \"…\";").
std::string script_constant(const std::string& script, const std::string& name) {
  // For TOKEN the mark is "const TOKEN = ", 14 characters; what follows up to the semicolon is a
  // quoted JSON string, and parsing it undoes the quotes and escapes. A name that is missing, or a
  // value that is not a JSON string, gives an empty string.
  const std::string mark = "const " + name + " = ";
  const std::size_t at = script.find(mark);
  if (at == std::string::npos) return {};
  // The semicolon counts only before a line feed. JSON writes a line feed inside a string as an
  // escape, so this pair cannot occur within the constant.
  const std::size_t end = script.find(";\n", at);
  try {
    return json::parse(script.substr(at + mark.size(), end - at - mark.size())).get<std::string>();
  } catch (const std::exception&) {
    return {};
  }
}

json window_state(HWND window) {
  RECT rect{}, client{};
  GetWindowRect(window, &rect);
  GetClientRect(window, &client);
  MONITORINFO monitor{};
  // GetMonitorInfoW fails unless the size is set.
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& m = monitor.rcMonitor;
  // The window's and the monitor's rectangles are both in screen coordinates, so a window that
  // fills its monitor shows as two equal lists. The style is logged unsigned, or one with its top
  // bit set, such as a popup's, would come out negative.
  return {{"hwnd", hex_of(window)},
          {"rect", {rect.left, rect.top, rect.right, rect.bottom}},
          {"client", {client.right - client.left, client.bottom - client.top}},
          {"monitor", {m.left, m.top, m.right, m.bottom}},
          {"style", static_cast<std::uint32_t>(GetWindowLongW(window, GWL_STYLE))},
          {"zoomed", IsZoomed(window) != FALSE},
          {"visible", IsWindowVisible(window) != FALSE}};
}

// The controller's and its web view's settings as they stand (defined below).
json settings_state(int controller);

// Plays the page and the user. start() runs after the first load of web view 1, reads the token
// and the endpoint from the script the host injected and sets out on the plan the scenario names;
// later web views come to restarted(). The plans act only through the web view and the host's
// window and leave the judging of the results to whoever reads the log.
class Driver {
 public:
  void start(WebView* webview) {
    webview_ = webview;
    const std::string& script = webview->script();
    token_ = script_constant(script, "TOKEN");
    endpoint_ = script_constant(script, "ENDPOINT");
    runtime().log.write("bridge_seen", {{"token_length", token_.size()}, {"endpoint", endpoint_}});
    // Taken after the first load, so it shows what the host has set by the time the page is up.
    runtime().log.write("settings", settings_state(webview->index()));
    const std::string& scenario = runtime().scenario;
    if (scenario == "start") return plan_start();
    if (scenario == "browser-exit") return plan_browser_exit();
    if (scenario == "hold") return plan_hold();
    // "full" ends up here, and so does a name none of the lines above knows.
    plan_full();
  }

  // A later web view (after the browser process was lost) shows the page.
  void restarted(WebView* webview) {
    // From here on the steps act on the new web view and its window. They have a Scenario of their
    // own because scenario_ still holds the steps of the first plan and its place in them.
    webview_ = webview;
    auto& s = restart_;
    s.then(300, [this] { snapshot("restarted"); });
    s.then(300, [this] { close_window(); });
    s.run();
  }

 private:
  std::string body(const std::string& operation, json args, std::uint32_t callback,
                   const std::string& token) const {
    // The text the page would send for one call. The error callback is the callback's number plus
    // one, so the plans leave gaps between their numbers: a call with 100 also takes 101, and the
    // next one has 110.
    return json{{"operation", operation},
                {"args", std::move(args)},
                {"callback", callback},
                {"error", callback + 1},
                {"token", token}}
        .dump();
  }
  void post(const char* label, const std::string& operation, json args, std::uint32_t callback,
            bool right_token = true, bool with_body = true) {
    std::string token = token_;
    // A wrong token keeps its length and differs in the last character alone: "ab" becomes "ax",
    // and "ax" becomes "ay". That catches a comparison that looks only at the length or at the
    // beginning.
    if (!right_token && !token.empty()) token.back() = token.back() == 'x' ? 'y' : 'x';
    webview_->request(
        wide(endpoint_ + operation), L"POST", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH,
        with_body ? std::optional<std::string>(body(operation, std::move(args), callback, token))
                  : std::nullopt,
        {{"Origin", "http://murbo.localhost"},
         {"Referer", "http://murbo.localhost/index.html"},
         {"Content-Type", "text/plain"}},
        label);
  }
  void channel(const char* label, const std::string& operation, json args, std::uint32_t callback,
               bool right_token = true) {
    std::string token = token_;
    if (!right_token && !token.empty()) token.back() = token.back() == 'x' ? 'y' : 'x';
    // The same text post() would send as a request body, here as a string message, so both ways
    // into the host are tried with equal calls.
    webview_->message(body(operation, std::move(args), callback, token), label);
  }
  void snapshot(const char* label) {
    json record = window_state(webview_->parent());
    record["label"] = label;
    runtime().log.write("window", record);
  }
  void close_window() {
    runtime().log.write("close_requested", {{"hwnd", hex_of(webview_->parent())}});
    // Posted and not sent: the step returns first, and the host then closes from its own message
    // loop with none of the fake's calls on the stack.
    PostMessageW(webview_->parent(), WM_CLOSE, 0, 0);
  }

  void plan_start() {
    auto& s = scenario_;
    s.then(300, [this] { snapshot("start"); });
    s.then(300, [this] { close_window(); });
    s.run();
  }

  // The window stays open (as a second copy of the program starts, or the
  // disk fills) until the checks create the release file, for two minutes
  // at most. Each time the checks create the save file, the page stores its
  // game once: the save-status script's notice, posted as JSON.
  void plan_hold() {
    runtime().log.write("holding");
    hold_until_ = GetTickCount64() + 120'000;
    wait_for_release();
  }
  void wait_for_release() {
    // Without the variable no file can release the window, and it stays open until the deadline.
    const std::wstring release = wide(environment(L"MURBO_FAKE_RUNTIME_RELEASE"));
    if (GetTickCount64() > hold_until_ ||
        (!release.empty() && GetFileAttributesW(release.c_str()) != INVALID_FILE_ATTRIBUTES)) {
      return close_window();
    }
    const std::wstring save = wide(environment(L"MURBO_FAKE_RUNTIME_SAVE"));
    // Deleting is the test and the receipt in one: it succeeds once for each time the file was
    // created, so the page stores its game once and not at every poll. The message is sent as
    // JSON, and TryGetWebMessageAsString refuses it; the host has to read it through
    // get_WebMessageAsJson.
    if (!save.empty() && DeleteFileW(save.c_str())) {
      webview_->message(json{{"murboSaved", R"({"drawn":[1]})"}}.dump(), "save", /*as_json=*/true);
    }
    // Polls ten times a second by setting itself again. The thread is free in between, so the
    // host's window goes on working while it is held.
    runtime().tasks.after(100, [this] { wait_for_release(); });
  }

  void plan_browser_exit() {
    auto& s = scenario_;
    // The plan does not close the window. That is left to restarted(), which runs when the host
    // has answered the failure with a new web view and navigated it.
    s.then(300, [this] {
      webview_->process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    });
    s.run();
  }

  void plan_full() {
    auto& s = scenario_;
    const json label = {{"label", "main"}};
    const json enter = {{"label", "main"}, {"value", true}};
    const json leave = {{"label", "main"}, {"value", false}};
    constexpr UINT settle = 800;  // the window's own messages, and openbox
    // The calls go through POST requests first, with callbacks 100 to 140, then through the
    // message channel, with 150 to 180. Each wrong-token call asks to leave full screen while the
    // window is in it, so a snapshot that still shows full screen proves the refusal; a call to
    // enter would have changed nothing either way.
    s.then(300, [this] { snapshot("start"); });
    s.then(100, [this, label] { post("query", "window.is_fullscreen", label, 100); });
    s.then(100, [this, enter] { post("enter", "window.set_fullscreen", enter, 110); });
    s.then(settle, [this] { snapshot("post-enter"); });
    s.then(100, [this, label] { post("query-full", "window.is_fullscreen", label, 120); });
    s.then(100, [this, leave] {
      post("wrong-token", "window.set_fullscreen", leave, 130, /*right_token=*/false);
    });
    s.then(settle, [this] { snapshot("post-wrong-token"); });
    s.then(100, [this, leave] { post("leave", "window.set_fullscreen", leave, 140); });
    s.then(settle, [this] { snapshot("post-leave"); });
    s.then(100, [this, enter] { channel("enter", "window.set_fullscreen", enter, 150); });
    s.then(settle, [this] { snapshot("channel-enter"); });
    s.then(100, [this, leave] {
      channel("wrong-token", "window.set_fullscreen", leave, 160, /*right_token=*/false);
    });
    s.then(settle, [this] { snapshot("channel-wrong-token"); });
    s.then(100, [this, label] { channel("query-full", "window.is_fullscreen", label, 170); });
    s.then(100, [this, leave] { channel("leave", "window.set_fullscreen", leave, 180); });
    s.then(settle, [this] { snapshot("channel-leave"); });
    // The engine lost the body: the host's answer sends the page to the
    // message channel, where the injected script sends the same request.
    s.then(100, [this, enter] {
      post("bodyless", "window.set_fullscreen", enter, 190, true, /*with_body=*/false);
    });
    s.then(settle, [this] { snapshot("post-bodyless"); });
    s.then(100, [this, enter] { channel("bodyless-resent", "window.set_fullscreen", enter, 190); });
    s.then(settle, [this] { snapshot("bodyless-resent"); });
    s.then(100, [this, leave] { channel("leave-again", "window.set_fullscreen", leave, 200); });
    s.then(settle, [this] { snapshot("channel-leave-again"); });
    // The engine cannot make the host's response: once, then twice in a row.
    s.then(100, [this] {
      // CreateWebResourceResponse uses up one for each call it refuses: with 1 the host's first
      // attempt fails and a second would succeed, and with 2, in the next step, both fail.
      runtime().refuse_responses = 1;
      webview_->request(L"http://murbo.localhost/style.css", L"GET",
                        COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET, std::nullopt, {},
                        "response-refused-once");
    });
    s.then(100, [this] {
      runtime().refuse_responses = 2;
      webview_->request(L"http://murbo.localhost/style.css", L"GET",
                        COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET, std::nullopt, {},
                        "response-refused-twice");
      // If the host made fewer than two attempts, what is left would refuse some later response
      // that has nothing to do with this step.
      runtime().refuse_responses = 0;
    });
    // The window moved: the controller must hear of it.
    s.then(100, [this] {
      HWND window = webview_->parent();
      // Restored first, in case the window is maximised, so that the move starts from its normal
      // place.
      ShowWindow(window, SW_RESTORE);
      // This record and "window_moved" stand on either side of the move. SetWindowPos sends its
      // messages before it returns, so a "parent_moved" with a number between the two is the
      // host's answer to this move.
      runtime().log.write("moving", window_state(window));
      RECT rect{};
      GetWindowRect(window, &rect);
      SetWindowPos(window, nullptr, rect.left + 40, rect.top + 30, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      runtime().log.write("window_moved", window_state(window));
    });
    s.then(settle, [this] { snapshot("moved"); });
    s.then(100, [this] { webview_->new_window(L"https://example.com/"); });
    s.then(100, [this] {
      webview_->process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    });
    // Gives the host three seconds to deal with the lost renderer. If it reloads or navigates
    // within them, those records come before this one.
    s.then(3000, [this] { runtime().log.write("after_render_failure"); });
    s.then(100, [this] { close_window(); });
    s.run();
  }

  WebView* webview_ = nullptr;
  std::string token_;
  std::string endpoint_;
  Scenario scenario_;
  Scenario restart_;
  ULONGLONG hold_until_ = 0;
};

Driver& driver() {
  // Kept for good, because waiting tasks point into its scenarios.
  static Driver* instance = new Driver();
  return *instance;
}

HRESULT STDMETHODCALLTYPE WebView::Navigate(LPCWSTR uri) {
  const std::wstring target = uri ? uri : L"";
  ++navigations_;
  // The record says whether the script had been added and completed by now, so the checks can tell
  // a host that navigates too early.
  runtime().log.write("navigate", {{"webview", index_},
                                   {"uri", utf8(target)},
                                   {"script_added", !script_.empty()},
                                   {"script_completed", script_completed_},
                                   {"navigations", navigations_}});
  if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  // The index and this flag together pick out the one load that fetches the assets and starts the
  // driver: the first navigation of web view 1. The first one of a later web view goes to
  // restarted(), and further navigations only load the page.
  const bool first = navigations_ == 1;
  // Returns before anything is loaded, so the events come from the message loop and not from
  // inside Navigate. `keep` is not used in the task; it holds the web view alive until the task
  // has run.
  runtime().tasks.after(50, [this, target, first, keep = Shared<WebView>(this)] {
    load(target, first && index_ == 1);
    if (first && index_ == 1) driver().start(this);
    if (first && index_ > 1) driver().restarted(this);
  });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE WebView::Reload() {
  runtime().log.write("reload", {{"webview", index_}, {"uri", utf8(source_)}});
  if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  // Not counted as a navigation, so a reload neither starts the driver again nor fetches the
  // assets. source_ is read when the task runs, after any navigation that got there first.
  runtime().tasks.after(50, [this, keep = Shared<WebView>(this)] { load(source_, false); });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  // The script is kept at once, but script_completed_ turns true only with the handler's call 20
  // ms later. A Navigate in between is logged with "script_completed" false, which shows a host
  // that did not wait.
  script_ = utf8(script);
  runtime().log.write("add_script", {{"webview", index_},
                                     {"length", script_.size()},
                                     {"navigations_before", navigations_},
                                     {"script", script_}});
  Shared<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> keep(handler);
  runtime().tasks.after(20, [this, keep, self = Shared<WebView>(this)] {
    script_completed_ = true;
    runtime().log.write("add_script_completed", {{"webview", index_}});
    keep->Invoke(S_OK, L"script-1");
  });
  return S_OK;
}

// --- The controller -----------------------------------------------------------

LRESULT CALLBACK content_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

// The host's handle on a web view. It owns the WebView and the child window that stands for the
// engine's, and keeps the bounds, zoom and colour it is given. Close() does the whole teardown
// itself, since the host may hold references beyond it; the destructor only leaves the registry.
class Controller final : public Object<StubICoreWebView2Controller4> {
 public:
  Controller(int index, HWND parent)
      : Object("controller"),
        index_(index),
        parent_(parent),
        webview_(make<WebView>(index, parent)) {
    flags["IsVisible"] = TRUE;
    flags["AllowExternalDrop"] = TRUE;
    flags["ShouldDetectMonitorScaleChanges"] = TRUE;
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = content_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"MurboFakeWebView2Content";
    // For a second controller this fails, as the class exists already; the result is ignored
    // because the window can be created either way.
    RegisterClassW(&window_class);
    // The engine's own child window in the host's window.
    content_ = CreateWindowExW(0, window_class.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0,
                               0, parent, nullptr, window_class.hInstance, nullptr);
    runtime().controller_by_index[index_] = this;
  }
  ~Controller() override { runtime().controller_by_index.erase(index_); }
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  json state() const {
    RECT client{};
    GetClientRect(parent_, &client);
    json out = {{"controller_flags", flags},
                {"background", {background_.A, background_.R, background_.G, background_.B}},
                {"bounds", {bounds_.left, bounds_.top, bounds_.right, bounds_.bottom}},
                {"client", {client.left, client.top, client.right, client.bottom}},
                {"focus_moves", focus_moves_}};
    // Asks for the settings as the host would and finds their flags by address in the registry.
    // The ComPtr gives back the reference this takes, so looking does not change the counts logged
    // at the end.
    ComPtr<ICoreWebView2Settings> settings;
    webview_->get_Settings(settings.put());
    const ObjectState* state = runtime().state_of(settings.get());
    if (state) out["settings_flags"] = state->flags;
    return out;
  }

  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
    if (!bounds) return E_POINTER;
    *bounds = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    bounds_ = bounds;
    // The window's client area is logged next to the bounds, so the checks can see whether the web
    // view fills the window.
    RECT client{};
    GetClientRect(parent_, &client);
    runtime().log.write("bounds",
                        {{"controller", index_},
                         {"bounds", {bounds.left, bounds.top, bounds.right, bounds.bottom}},
                         {"client", {client.left, client.top, client.right, client.bottom}}});
    if (content_) {
      MoveWindow(content_, bounds.left, bounds.top, bounds.right - bounds.left,
                 bounds.bottom - bounds.top, TRUE);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) override {
    if (!factor) return E_POINTER;
    *factor = zoom_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) override {
    zoom_ = factor;
    runtime().log.write("zoom_factor", {{"controller", index_}, {"value", factor}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    ++focus_moves_;
    runtime().log.write("move_focus", {{"controller", index_}, {"reason", reason}});
    if (content_) SetFocus(content_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
    if (!parent) return E_POINTER;
    *parent = parent_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override {
    runtime().log.write("parent_window", {{"controller", index_}, {"hwnd", hex_of(parent)}});
    parent_ = parent;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    ++moves_;
    runtime().log.write("parent_moved", {{"controller", index_}, {"count", moves_}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Logged before the check below, so a second Close shows with "again" true although it does
    // nothing more. The parent's state tells whether the host closed the controller before or
    // after its window went.
    const bool alive = IsWindow(parent_) != FALSE;
    runtime().log.write("controller_closed", {{"controller", index_},
                                              {"parent_alive", alive},
                                              {"parent_visible", alive && IsWindowVisible(parent_)},
                                              {"again", closed_}});
    if (closed_) return S_OK;
    // Set before anything is torn down. DestroyWindow notifies the parent window, whose code may
    // call back into this controller, and a nested Close has to find it closed.
    closed_ = true;
    // A child window is destroyed with its parent, so it may be gone already when the host closes
    // late.
    if (content_ && IsWindow(content_)) DestroyWindow(content_);
    content_ = nullptr;
    webview_->close();
    drop_handlers();
    // The task belongs to the runtime and not to this controller, so it runs even if the host
    // releases the controller right away.
    runtime().end_browser_later();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override {
    // A closed controller gives out no web view: the pointer is null and the result
    // ERROR_INVALID_STATE.
    if (!webview) return E_POINTER;
    *webview = closed_ ? nullptr : webview_.clone().detach();
    return closed_ ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override {
    if (!color) return E_POINTER;
    *color = background_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override {
    background_ = color;
    runtime().log.write("background",
                        {{"controller", index_}, {"argb", {color.A, color.R, color.G, color.B}}});
    return S_OK;
  }

  WebView* webview() const { return webview_.get(); }
  int index() const { return index_; }

 private:
  int index_;
  HWND parent_;
  HWND content_ = nullptr;
  ComPtr<WebView> webview_;
  RECT bounds_{};
  double zoom_ = 1.0;
  // In the order A, R, G, B: opaque white until the host sets a colour.
  COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
  int moves_ = 0;
  int focus_moves_ = 0;
  bool closed_ = false;
};

json settings_state(int controller) {
  // A web view has the same index as the controller that made it, so the driver can pass the web
  // view's. An empty object is returned once the controller has been destroyed.
  const auto found = runtime().controller_by_index.find(controller);
  return found == runtime().controller_by_index.end() ? json::object() : found->second->state();
}

// --- The environment ----------------------------------------------------------

class Environment final : public Object<StubICoreWebView2Environment> {
 public:
  explicit Environment(int index) : Object("environment"), index_(index) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    wchar_t title[256] = L"";
    GetWindowTextW(parent, title, 256);
    // Written before the arguments are checked, so a refused call is in the log as well, with the
    // state of the window at that moment.
    runtime().log.write("create_controller", {{"environment", index_},
                                              {"hwnd", hex_of(parent)},
                                              {"title", utf8(title)},
                                              {"window", window_state(parent)}});
    if (!handler) return E_POINTER;
    if (!IsWindow(parent)) return E_INVALIDARG;
    auto keep = Shared<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(handler);
    runtime().tasks.after(30, [parent, keep, self = Shared<Environment>(this)] {
      // The number is given when the controller is made and starts at 1. The first one matters:
      // web view 1 is the one that fetches the assets and starts the driver.
      auto controller = make<Controller>(++runtime().controllers, parent);
      runtime().log.write("controller_created", {{"controller", controller->index()}});
      // The handler gets a borrowed pointer. Unless the host takes a reference during this call,
      // the controller is destroyed when the task ends.
      keep->Invoke(S_OK, controller.get());
    });
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override {
    if (!response) return E_POINTER;
    if (runtime().refuse_responses > 0) {
      --runtime().refuse_responses;
      *response = nullptr;
      runtime().log.write("response_refused", {{"status", status}});
      return E_OUTOFMEMORY;
    }
    json faults = json::array();
    HeaderPairs pairs = parse_headers(utf8(headers), faults);
    *response = make<Response>(content, status, utf8(reason), std::move(pairs), faults).detach();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    return copy_out(MURBO_FAKE_RUNTIME_VERSION_W, version);
  }

 private:
  int index_;
};

// Reads the options back through their own COM interfaces, which tests the host's implementation
// along with its values. What fails is noted in the record and does not fail the environment; no
// options at all give an empty object.
json read_options(IUnknown* given) {
  json out = json::object();
  if (!given) return out;
  ICoreWebView2EnvironmentOptions* options = nullptr;
  if (FAILED(given->QueryInterface(IID_ICoreWebView2EnvironmentOptions,
                                   reinterpret_cast<void**>(&options))) ||
      !options) {
    out["fault"] = "the options answer no ICoreWebView2EnvironmentOptions";
    return out;
  }
  // Compares the bare addresses: whether the options interface lies where the pointer that was
  // handed in points.
  out["same_object"] = static_cast<IUnknown*>(options) == given;
  out["additional_browser_arguments"] = take([&](LPWSTR* text) {
                                          return options->get_AdditionalBrowserArguments(text);
                                        }).value_or("<failed>");
  out["language"] =
      take([&](LPWSTR* text) { return options->get_Language(text); }).value_or("<failed>");
  out["target_compatible_browser_version"] =
      take([&](LPWSTR* text) {
        return options->get_TargetCompatibleBrowserVersion(text);
      }).value_or("<failed>");
  BOOL sso = FALSE;
  out["allow_single_sign_on"] = SUCCEEDED(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&sso))
                                    ? json(sso != FALSE)
                                    : json("<failed>");
  json interfaces = json::array();
  const std::pair<const char*, const IID*> known[] = {
      {"ICoreWebView2EnvironmentOptions2", &IID_ICoreWebView2EnvironmentOptions2},
      {"ICoreWebView2EnvironmentOptions3", &IID_ICoreWebView2EnvironmentOptions3},
      {"ICoreWebView2EnvironmentOptions4", &IID_ICoreWebView2EnvironmentOptions4},
      {"ICoreWebView2EnvironmentOptions5", &IID_ICoreWebView2EnvironmentOptions5},
      {"ICoreWebView2EnvironmentOptions6", &IID_ICoreWebView2EnvironmentOptions6},
  };
  // Asks for each newer options interface in turn and lists those the object answers.
  for (const auto& [name, iid] : known) {
    void* raw = nullptr;
    if (SUCCEEDED(options->QueryInterface(*iid, &raw)) && raw) {
      interfaces.push_back(name);
      // Every COM interface begins with IUnknown's methods, so the raw pointer can be released
      // through it. Without this the count of the host's object would never reach zero.
      static_cast<IUnknown*>(raw)->Release();
    }
  }
  out["interfaces"] = interfaces;
  ICoreWebView2EnvironmentOptions6* six = nullptr;
  if (SUCCEEDED(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions6,
                                        reinterpret_cast<void**>(&six))) &&
      six) {
    BOOL extensions = FALSE;
    if (SUCCEEDED(six->get_AreBrowserExtensionsEnabled(&extensions))) {
      out["browser_extensions"] = extensions != FALSE;
    }
    six->Release();
  }
  options->Release();
  return out;
}

std::string module_path(HMODULE module) {
  wchar_t path[MAX_PATH] = L"";
  GetModuleFileNameW(module, path, MAX_PATH);
  return utf8(path);
}

// The folder a real runtime keeps its profile in, from what the loader gave
// it: that folder (a relative one below the program's folder), or with none
// its documented default, "<program folder>\<program name>.WebView2".
std::wstring profile_folder(PCWSTR given) {
  // For a program C:\g\play.exe the last slash is at 4, the name is "play.exe" and the folder
  // "C:\g". With no folder given the result is "C:\g\play.exe.WebView2", and with "data" it is
  // "C:\g\data".
  wchar_t program[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring folder(program);
  const std::size_t slash = folder.find_last_of(L"\\/");
  const std::wstring name = folder.substr(slash + 1);
  folder.resize(slash);
  if (!given || !*given) return folder + L"\\" + name + L".WebView2";
  const std::wstring path(given);
  // Absolute means a drive letter with its colon and a slash, or two leading slashes as in a
  // network path; either kind of slash will do.
  const bool absolute =
      (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
      (path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') &&
       (path[1] == L'\\' || path[1] == L'/'));
  return absolute ? path : folder + L"\\" + path;
}

// Whether the host's save guard holds its lock file in `folder` (open
// without sharing, so another open fails with a sharing violation).
bool guarded(const std::wstring& folder) {
  const std::wstring lock = folder + L"\\" + murbo::win::game_lock_name;
  // This open shares everything, unlike the one in lock_held(), so it fails only when the holder
  // itself refuses to share. Another reader does not make the folder count as guarded, and neither
  // does a missing file.
  HANDLE file = CreateFileW(lock.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// The visible top-level windows of this process, by title.
json visible_windows() {
  json titles = json::array();
  // EnumWindows goes through the windows of all processes, hence the check of the process id. A
  // lambda without captures converts to the callback it wants, so the array travels through the
  // LPARAM.
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId() && IsWindowVisible(window)) {
          wchar_t title[256] = L"";
          GetWindowTextW(window, title, 256);
          reinterpret_cast<json*>(data)->push_back(utf8(title));
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&titles));
  return titles;
}

// Every top-level window of the host's thread that is shown from the
// runtime's first call on, as it is shown: a window seen for a moment only
// is logged too.
LRESULT CALLBACK on_window_message(int code, WPARAM wparam, LPARAM lparam) {
  const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
  // This kind of hook runs after the window has handled the message, so the window is already
  // shown here. The comparison with the root leaves out child windows, such as the fake's own
  // content window.
  if (code == HC_ACTION && message && message->message == WM_WINDOWPOSCHANGED &&
      GetAncestor(message->hwnd, GA_ROOT) == message->hwnd) {
    const auto* position = reinterpret_cast<const WINDOWPOS*>(message->lParam);
    if (position && (position->flags & SWP_SHOWWINDOW)) {
      wchar_t title[256] = L"";
      GetWindowTextW(message->hwnd, title, 256);
      runtime().log.write("window_shown",
                          {{"hwnd", hex_of(message->hwnd)}, {"title", utf8(title)}});
    }
  }
  // Passed on in every case, so that other hooks on the thread go on working.
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

void watch_windows() {
  // The hook sees only the thread that installs it, so the first call has to come on the host's UI
  // thread. If installing fails, the flag stays false and the next environment tries again.
  static bool watching = false;
  if (watching) return;
  watching = SetWindowsHookExW(WH_CALLWNDPROCRET, &on_window_message, nullptr,
                               GetCurrentThreadId()) != nullptr;
  runtime().log.write("window_watch", {{"installed", watching}});
}

}  // namespace

// --- The stubs' hooks -----------------------------------------------------------

HRESULT unimplemented(const void* object, const char* method) {
  runtime().log.write("unimplemented", {{"method", method}, {"object", hex_of(object)}});
  return E_NOTIMPL;
}

HRESULT get_flag(const void* object, const char* name, BOOL* value) {
  if (!value) return E_POINTER;
  ObjectState* state = runtime().state_of(object);
  if (!state) return E_UNEXPECTED;
  const auto found = state->flags.find(name);
  // Answered like a method that is not modelled, and logged under the name the host called: "IsX"
  // appears as "get_IsX".
  if (found == state->flags.end()) {
    runtime().log.write("unimplemented",
                        {{"method", std::string("get_") + name}, {"object", state->kind}});
    return E_NOTIMPL;
  }
  *value = found->second;
  return S_OK;
}

HRESULT put_flag(const void* object, const char* name, BOOL value) {
  ObjectState* state = runtime().state_of(object);
  if (!state) return E_UNEXPECTED;
  // Takes any name: a property without a default is accepted here and can be read back from then
  // on.
  state->flags[name] = value;
  runtime().log.write("flag", {{"object", state->kind}, {"name", name}, {"value", value != FALSE}});
  return S_OK;
}

HRESULT add_handler(const void* object, const char* event, IUnknown* handler,
                    EventRegistrationToken* token) {
  if (!handler || !token) return E_POINTER;
  ObjectState* state = runtime().state_of(object);
  if (!state) return E_UNEXPECTED;
  // The token is what the host later removes the handler by, which is why a null token is refused
  // above: such a handler could never be removed.
  token->value = runtime().next_token++;
  state->handlers.add(event, handler, token->value);
  runtime().log.write("add_handler", {{"object", state->kind}, {"name", event}});
  return S_OK;
}

HRESULT remove_handler(const void* object, const char* event, EventRegistrationToken token) {
  ObjectState* state = runtime().state_of(object);
  if (!state) return E_UNEXPECTED;
  runtime().log.write("remove_handler", {{"object", state->kind}, {"name", event}});
  // The answer is S_OK whether or not the token was known.
  state->handlers.remove(event, token.value);
  return S_OK;
}

}  // namespace fake_runtime

using namespace fake_runtime;

// The runtime's entry point as Microsoft's loader calls it: whether to look
// for a running browser process, which kind of runtime the loader found, the
// user-data folder after the loader's own overrides, the host's options and
// the loader's completion handler.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_kind, PCWSTR user_data_folder,
    ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  Runtime& rt = runtime();
  // Comes before everything that logs, as it opens the file and reads the scenario;
  // watch_windows() already writes a record.
  rt.start();
  watch_windows();
  const int index = ++rt.environments;
  const std::wstring profile = profile_folder(user_data_folder);
  // The lock is looked for where the profile is kept, as the runtime would
  // find another window's: with no folder given, the default one.
  rt.profile = profile;
  HMODULE self = nullptr;
  // Finds the module this function's address lies in, which is the fake itself under whatever path
  // it was loaded from. UNCHANGED_REFCOUNT takes no reference, so the DLL can still be unloaded.
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&CreateWebViewEnvironmentWithOptionsInternal), &self);
  // Written before the handler is checked and before the failing scenarios turn back, so the
  // arguments are in the log whatever the outcome.
  rt.log.write("create_environment",
               {{"environment", index},
                {"check_running_instance", check_running_instance},
                {"runtime_kind", runtime_kind},
                {"user_data_folder", user_data_folder ? json(utf8(user_data_folder)) : json()},
                {"options", read_options(options)},
                {"runtime_dll", module_path(self)},
                {"loader_dll", module_path(GetModuleHandleW(L"WebView2Loader.dll"))},
                {"raw", {hex_of(user_data_folder), hex_of(options), hex_of(handler)}},
                {"program", module_path(nullptr)},
                {"scenario", rt.scenario},
                {"thread", GetCurrentThreadId()},
                {"profile_folder", utf8(profile)},
                {"profile_guarded", guarded(profile)},
                {"visible_windows", visible_windows()}});
  if (!handler) return E_POINTER;
  // Fails in the call itself: no task is set and the handler is never called.
  if (rt.scenario == "entry-fails") return E_FAIL;
  auto keep = Shared<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(handler);
  if (rt.scenario == "environment-fails") {
    // Here the call succeeds and the failure arrives later through the handler, with no
    // environment. The host has to deal with it from its message loop.
    rt.tasks.after(30, [keep] {
      runtime().log.write("environment_failing", {{"visible_windows", visible_windows()}});
      keep->Invoke(E_FAIL, nullptr);
    });
    return S_OK;
  }
  // The delay lets the host's call return before its handler runs.
  rt.tasks.after(30, [index, keep] {
    auto environment = make<Environment>(index);
    runtime().log.write("environment_created",
                        {{"environment", index}, {"visible_windows", visible_windows()}});
    // The local reference ends with this task. The environment lives on only if the host took a
    // reference of its own, or while a controller it was asked for is still being made.
    keep->Invoke(S_OK, environment.get());
  });
  return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // runtime() creates the state if there is none, so its existence says nothing. `started` tells
  // that the entry point was called and the log is open for the record.
  if (reason == DLL_PROCESS_DETACH && runtime().started) {
    // What is still alive when the process ends: everything the host was
    // handed should have been released by now.
    json live = json::array();
    // Objects leave this map when they are destroyed, so what is found here still has references.
    // They are only listed and not released, as their owners would do that.
    for (const auto& [key, state] : runtime().objects) {
      live.push_back({{"kind", state->kind}, {"references", state->references()}});
    }
    // A browser stand-in the host did not wait for ends with it.
    const std::size_t browsers =
        runtime().ending_browsers.size() + (runtime().browser.hProcess ? 1 : 0);
    // The timers that would have ended these processes no longer fire, and a suspended process
    // would otherwise stay behind after the program.
    for (HANDLE process : runtime().ending_browsers) TerminateProcess(process, 0);
    if (runtime().browser.hProcess) TerminateProcess(runtime().browser.hProcess, 0);
    runtime().log.write("process_exit", {{"live", live},
                                         {"pending_requests", runtime().pending_requests},
                                         {"browsers_left", browsers}});
  }
  return TRUE;
}
