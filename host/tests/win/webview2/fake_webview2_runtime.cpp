#include "fake_webview2_runtime.hpp"

#include <shlwapi.h>
#include <windows.h>

#include "recording.hpp"
#include "webview2_unimplemented.hpp"
#include "win/co_task_string.hpp"
#include "win/webview2/com_object.hpp"

namespace murbo::win::fake {
namespace {

std::wstring or_empty(LPCWSTR text) { return text ? text : L""; }

std::vector<std::uint8_t> read_all(IStream* stream) {
  const std::string bytes = read_stream(stream).value_or(std::string());
  return {bytes.begin(), bytes.end()};
}

HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = co_task_copy(text);
  return S_OK;
}

template <class I>
using Fake = ComObject<I, Unimplemented<I>>;

class FakeResponse final : public Fake<ICoreWebView2WebResourceResponse> {
 public:
  explicit FakeResponse(RecordedResponse record) : record(std::move(record)) {}
  RecordedResponse record;
};

class FakeSettings final : public Fake<ICoreWebView2Settings6> {
 public:
  FakeSettings(SettingsState& state, bool legacy) : state_(state), legacy_(legacy) {}
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL on) override { return set(state_.script, on); }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL on) override {
    return set(state_.web_message, on);
  }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL on) override {
    return set(state_.status_bar, on);
  }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL on) override {
    return set(state_.dev_tools, on);
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL on) override {
    return set(state_.default_context_menus, on);
  }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL on) override {
    return set(state_.zoom_control, on);
  }
  HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL on) override {
    return set(state_.pinch_zoom, on);
  }
  HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL on) override {
    return set(state_.swipe_navigation, on);
  }

 protected:
  bool answers(const IID& iid) const override {
    if (IsEqualIID(iid, IID_ICoreWebView2Settings)) return true;
    return !legacy_ && IsEqualIID(iid, IID_ICoreWebView2Settings5);
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (legacy_ && IsEqualIID(iid, IID_ICoreWebView2Settings6)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(iid, out);
  }

 private:
  static HRESULT set(std::optional<bool>& slot, BOOL on) {
    slot = on != FALSE;
    return S_OK;
  }
  SettingsState& state_;
  bool legacy_;
};

class FakeWebView final : public Fake<ICoreWebView2> {
 public:
  explicit FakeWebView(FakeWebView2Runtime& runtime) : runtime_(runtime) {}

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    *settings = new FakeSettings(runtime_.settings, runtime_.legacy_runtime);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    runtime_.calls.push_back("Navigate " + wide_to_utf8(or_empty(uri)));
    runtime_.navigations.push_back(or_empty(uri));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    runtime_.calls.emplace_back("AddScript");
    runtime_.scripts.push_back(or_empty(script));
    auto done =
        ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::retain(handler);
    FakeWebView2Runtime* runtime = &runtime_;
    runtime_.pending.emplace_back(
        [runtime, done = std::make_shared<decltype(done)>(std::move(done))] {
          runtime->calls.emplace_back("AddScript completed");
          (*done)->Invoke(runtime->script_result, L"script-1");
        });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler*) override {
    runtime_.executed_scripts.push_back(or_empty(script));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    runtime_.calls.push_back("AddFilter " + wide_to_utf8(or_empty(uri)));
    runtime_.filters.emplace_back(or_empty(uri), context);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                           EventRegistrationToken* token) override {
    return subscribe("WebResourceRequested", handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override {
    runtime_.handlers.remove("WebResourceRequested", token.value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                         EventRegistrationToken* token) override {
    return subscribe("WebMessageReceived", handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
    runtime_.handlers.remove("WebMessageReceived", token.value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    runtime_.posted_json.push_back(or_empty(json));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override {
    return subscribe("ContentLoading", handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) override {
    runtime_.handlers.remove("ContentLoading", token.value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    return subscribe("ProcessFailed", handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override {
    runtime_.handlers.remove("ProcessFailed", token.value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                         EventRegistrationToken* token) override {
    return subscribe("NewWindowRequested", handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override {
    runtime_.handlers.remove("NewWindowRequested", token.value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    runtime_.calls.emplace_back("Reload");
    ++runtime_.reloads;
    return runtime_.reload_result;
  }

 private:
  // Keeps the host's handler of one event, as the runtime does.
  HRESULT subscribe(const char* event, IUnknown* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    runtime_.calls.emplace_back(std::string("add_") + event);
    token->value = runtime_.next_token++;
    runtime_.handlers.add(event, handler, token->value);
    return S_OK;
  }

  FakeWebView2Runtime& runtime_;
};

class FakeController final : public Fake<ICoreWebView2Controller4> {
 public:
  explicit FakeController(FakeWebView2Runtime& runtime) : runtime_(runtime) {}

  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    runtime_.controller.visible = visible != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    runtime_.controller.bounds = bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    ++runtime_.controller.focus_moves;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    ++runtime_.controller.position_notices;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    runtime_.controller.closed = true;
    runtime_.controller.parent_alive_at_close = IsWindow(runtime_.controller.parent) != FALSE;
    ++runtime_.controller_closes;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override {
    *webview = runtime_.webview.clone().detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override {
    runtime_.controller.background = color;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allow) override {
    runtime_.controller.external_drop = allow != FALSE;
    return S_OK;
  }

 protected:
  bool answers(const IID& iid) const override {
    if (IsEqualIID(iid, IID_ICoreWebView2Controller)) return true;
    return !runtime_.legacy_runtime && (IsEqualIID(iid, IID_ICoreWebView2Controller2) ||
                                        IsEqualIID(iid, IID_ICoreWebView2Controller3));
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (runtime_.legacy_runtime && IsEqualIID(iid, IID_ICoreWebView2Controller4)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(iid, out);
  }

 private:
  FakeWebView2Runtime& runtime_;
};

class FakeEnvironment final : public Fake<ICoreWebView2Environment> {
 public:
  explicit FakeEnvironment(FakeWebView2Runtime& runtime) : runtime_(runtime) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    runtime_.calls.emplace_back("CreateCoreWebView2Controller");
    runtime_.controller.parent = parent;
    auto done = std::make_shared<ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>>(
        ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::retain(handler));
    FakeWebView2Runtime* runtime = &runtime_;
    runtime_.pending.emplace_back([runtime, done] {
      if (FAILED(runtime->controller_result)) {
        (*done)->Invoke(runtime->controller_result, nullptr);
        return;
      }
      auto controller = make_com<FakeController>(*runtime);
      ++runtime->controllers_created;
      (*done)->Invoke(S_OK, controller.get());
    });
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override {
    if (runtime_.response_failures > 0) {
      --runtime_.response_failures;
      *response = nullptr;
      return E_OUTOFMEMORY;
    }
    RecordedResponse record;
    record.status = status;
    record.reason = or_empty(reason);
    record.headers = or_empty(headers);
    record.body = read_all(content);
    *response = new FakeResponse(std::move(record));
    return S_OK;
  }

 private:
  FakeWebView2Runtime& runtime_;
};

class FakeHeaders final : public Fake<ICoreWebView2HttpRequestHeaders> {
 public:
  explicit FakeHeaders(FakeWebView2Runtime::Headers headers) : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    for (const auto& [key, text] : headers_) {
      if (_wcsicmp(key.c_str(), name) == 0) return copy_out(text, value);
    }
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override {
    *contains = FALSE;
    for (const auto& header : headers_) {
      if (_wcsicmp(header.first.c_str(), name) == 0) *contains = TRUE;
    }
    return S_OK;
  }

 private:
  FakeWebView2Runtime::Headers headers_;
};

class FakeRequest final : public Fake<ICoreWebView2WebResourceRequest> {
 public:
  FakeRequest(std::wstring uri, std::wstring method, std::string body,
              FakeWebView2Runtime::Headers headers)
      : uri_(std::move(uri)),
        method_(std::move(method)),
        body_(std::move(body)),
        headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    return copy_out(method_, method);
  }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    // Like the runtime: no stream at all for a request without a body.
    *content = body_.empty() ? nullptr
                             : SHCreateMemStream(reinterpret_cast<const BYTE*>(body_.data()),
                                                 static_cast<UINT>(body_.size()));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
    *headers = new FakeHeaders(headers_);
    return S_OK;
  }

 private:
  std::wstring uri_;
  std::wstring method_;
  std::string body_;
  FakeWebView2Runtime::Headers headers_;
};

class FakeDeferral final : public Fake<ICoreWebView2Deferral> {
 public:
  explicit FakeDeferral(std::shared_ptr<RequestOutcome> outcome) : outcome_(std::move(outcome)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    if (outcome_->completed) return E_UNEXPECTED;  // the runtime allows one completion
    outcome_->completed = true;
    return S_OK;
  }

 private:
  std::shared_ptr<RequestOutcome> outcome_;
};

class FakeResourceArgs final : public Fake<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  FakeResourceArgs(ComPtr<ICoreWebView2WebResourceRequest> request,
                   std::shared_ptr<RequestOutcome> outcome, HRESULT deferral_result)
      : request_(std::move(request)),
        outcome_(std::move(outcome)),
        deferral_result_(deferral_result) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    *request = request_.clone().detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // Only responses made by our environment are valid.
    outcome_->response = static_cast<FakeResponse*>(response)->record;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    if (FAILED(deferral_result_)) {
      *deferral = nullptr;
      return deferral_result_;
    }
    outcome_->deferred = true;
    *deferral = new FakeDeferral(outcome_);
    return S_OK;
  }

 private:
  ComPtr<ICoreWebView2WebResourceRequest> request_;
  std::shared_ptr<RequestOutcome> outcome_;
  HRESULT deferral_result_;
};

class FakeProcessFailedArgs final : public Fake<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit FakeProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class FakeNewWindowArgs final : public Fake<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  FakeNewWindowArgs(std::wstring uri, NewWindowOutcome& outcome)
      : uri_(std::move(uri)), outcome_(outcome) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    outcome_.handled = handled != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
    outcome_.new_window_given = window != nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
    *user = TRUE;
    return S_OK;
  }

 private:
  std::wstring uri_;
  NewWindowOutcome& outcome_;
};

class FakeMessageArgs final : public Fake<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  FakeMessageArgs(std::wstring source, std::optional<std::wstring> text)
      : source_(std::move(source)), text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    return copy_out(source_, source);
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    if (!text_) {
      *text = nullptr;
      return E_INVALIDARG;  // the message was not a string
    }
    return copy_out(*text_, text);
  }

 private:
  std::wstring source_;
  std::optional<std::wstring> text_;
};

}  // namespace

std::optional<std::string> RecordedResponse::header(const std::string& name) const {
  for (const auto& [key, value] : parse_header_block(wide_to_utf8(headers), nullptr)) {
    if (key == name) return value;
  }
  return std::nullopt;
}

FakeWebView2Runtime::FakeWebView2Runtime() {
  environment = make_com<FakeEnvironment>(*this);
  webview = make_com<FakeWebView>(*this);
}

FakeWebView2Runtime::~FakeWebView2Runtime() {
  pending.clear();
  handlers.clear();
  webview.reset();
  environment.reset();
}

EnvironmentFactory FakeWebView2Runtime::factory() {
  return [this](const wchar_t* folder, ICoreWebView2EnvironmentOptions* options,
                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) -> HRESULT {
    ++factory_calls;
    calls.emplace_back("CreateEnvironment");
    user_data_folder = or_empty(folder);
    // The loader reads the options during the call, as the real one does.
    CoTaskString arguments;
    if (options && SUCCEEDED(options->get_AdditionalBrowserArguments(arguments.put())) &&
        arguments.get()) {
      browser_arguments = arguments.get();
    }
    CoTaskString version;
    if (options && SUCCEEDED(options->get_TargetCompatibleBrowserVersion(version.put())) &&
        version.get()) {
      target_version = version.get();
    }
    if (FAILED(factory_result)) return factory_result;
    auto done =
        std::make_shared<ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>>(
            ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::retain(handler));
    pending.emplace_back([this, done] {
      (*done)->Invoke(environment_result, FAILED(environment_result) ? nullptr : environment.get());
    });
    return S_OK;
  };
}

void FakeWebView2Runtime::run_pending() {
  while (!pending.empty()) {
    auto next = std::move(pending.front());
    pending.pop_front();
    next();
  }
}

int FakeWebView2Runtime::handlers_registered() const { return static_cast<int>(handlers.count()); }

std::shared_ptr<RequestOutcome> FakeWebView2Runtime::request(const std::wstring& url,
                                                             const std::wstring& method,
                                                             const std::string& body,
                                                             const Headers& headers) {
  auto outcome = std::make_shared<RequestOutcome>();
  auto request = make_com<FakeRequest>(url, method, body, headers);
  auto args = make_com<FakeResourceArgs>(
      ComPtr<ICoreWebView2WebResourceRequest>::adopt(request.detach()), outcome, deferral_result);
  for (const auto& handler :
       handlers.of<ICoreWebView2WebResourceRequestedEventHandler>("WebResourceRequested")) {
    handler->Invoke(webview.get(), args.get());
  }
  return outcome;
}

void FakeWebView2Runtime::post_message(const std::wstring& source, const std::wstring& text) {
  auto args = make_com<FakeMessageArgs>(source, text);
  for (const auto& handler :
       handlers.of<ICoreWebView2WebMessageReceivedEventHandler>("WebMessageReceived")) {
    handler->Invoke(webview.get(), args.get());
  }
}

void FakeWebView2Runtime::post_object_message(const std::wstring& source) {
  auto args = make_com<FakeMessageArgs>(source, std::nullopt);
  for (const auto& handler :
       handlers.of<ICoreWebView2WebMessageReceivedEventHandler>("WebMessageReceived")) {
    handler->Invoke(webview.get(), args.get());
  }
}

void FakeWebView2Runtime::content_loading() {
  for (const auto& handler :
       handlers.of<ICoreWebView2ContentLoadingEventHandler>("ContentLoading")) {
    handler->Invoke(webview.get(), nullptr);
  }
}

void FakeWebView2Runtime::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  auto args = make_com<FakeProcessFailedArgs>(kind);
  for (const auto& handler : handlers.of<ICoreWebView2ProcessFailedEventHandler>("ProcessFailed")) {
    handler->Invoke(webview.get(), args.get());
  }
}

NewWindowOutcome FakeWebView2Runtime::new_window_requested(const std::wstring& uri) {
  NewWindowOutcome outcome;
  auto args = make_com<FakeNewWindowArgs>(uri, outcome);
  for (const auto& handler :
       handlers.of<ICoreWebView2NewWindowRequestedEventHandler>("NewWindowRequested")) {
    handler->Invoke(webview.get(), args.get());
  }
  return outcome;
}

}  // namespace murbo::win::fake
