/*
 * Drives the WebView2 host against a fake runtime, which records the calls it receives and replays
 * engine events when told to. A fixture owns the window, the fake and the callbacks that collect
 * failures, ready notices and scheduled recoveries. Starting the host queues asynchronous steps in
 * the fake, and these run only when the test pumps them, so order can be checked between steps.
 * Most tests start the host, send a request, message or process failure through the fake, and then
 * read what was recorded. One test uses the real loader instead of the fake, and a few use real
 * window messages.
 */
#include "win/webview2/web_view.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/access_list.hpp"
#include "bridge/injected_script.hpp"
#include "bridge/router.hpp"
#include "core/app_context.hpp"
#include "fake_webview2_runtime.hpp"
#include "support/recording_windows.hpp"
#include "win/co_task_string.hpp"
#include "win/webview2/runtime_loader.hpp"
#include "win/webview2/web_address.hpp"
#include "win/window.hpp"

namespace {

using murbo::win::utf8_to_wide;
using murbo::win::wide_to_utf8;
using murbo::win::fake::FakeWebView2Runtime;
using murbo::win::fake::RequestOutcome;
using nlohmann::json;

// The token the host is configured with; requests made with it are accepted.
constexpr std::array<std::uint8_t, 16> token_bytes = {1, 2,  3,  4,  5,  6,  7,  8,
                                                      9, 10, 11, 12, 13, 14, 15, 16};
// A well-formed token that differs from the host's, for requests that must be dropped.
constexpr std::array<std::uint8_t, 16> other_bytes = {9, 9, 9, 9, 9, 9, 9, 9,
                                                      9, 9, 9, 9, 9, 9, 9, 9};

// A real top-level window (never shown) for the controller's parent and
// bounds, destroyed with the fixture.
class TestWindow {
 public:
  // The class name is shared by all fixtures in the process, so registration succeeds once and
  // later windows reuse the class. If creation fails the handle stays null, which the first test
  // below reports.
  TestWindow() {
    WNDCLASSW type{};
    type.lpfnWndProc = DefWindowProcW;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"MurboWebView2TestWindow";
    RegisterClassW(&type);  // fails harmlessly when already registered
    handle_ = CreateWindowExW(0, type.lpszClassName, L"test", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                              nullptr, nullptr, type.hInstance, nullptr);
  }
  ~TestWindow() { destroy(); }
  // Clears the handle before the window is destroyed, so a second call, such as the one from the
  // destructor, does nothing. Tests call it directly to end the window while the host is still
  // alive.
  void destroy() {
    if (handle_) DestroyWindow(std::exchange(handle_, nullptr));
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  HWND get() const { return handle_; }

 private:
  HWND handle_ = nullptr;
};

// The order of the members matters. They are destroyed in reverse, so the host goes first, while
// the context, windows, parent window, fake runtime and recording vectors it reaches through
// pointers and callbacks still exist.
struct Fixture {
  murbo::AppContext context =
      murbo::make_app_context(murbo::TargetPlatform::windows, murbo::embedded_assets());
  murbo::bridge::BridgeToken token{token_bytes};
  murbo::bridge::testing::RecordingWindows windows;
  TestWindow window;
  FakeWebView2Runtime runtime;
  std::vector<std::string> failures;
  // Times the host said the window may be shown.
  std::size_t ready = 0;
  // The answers of failed environment creations, each with the number of
  // failures reported before it.
  std::vector<std::pair<HRESULT, std::size_t>> environment_failures;
  // Recoveries the host asked for, with their delays; run by the test.
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled;
  // Has to be set before the configuration is made, as config() reads it to decide whether to
  // install the recording scheduler.
  bool use_window_timer = false;
  // Stays empty until start() or the test itself creates it, so a test can first prepare the
  // fake's results.
  std::unique_ptr<murbo::win::WebViewHost> host;

  // Makes a new configuration on each call. It points into this fixture and its callbacks capture
  // it, so the fixture must not move or go away while a host uses it.
  murbo::win::WebViewHostConfig config() {
    murbo::win::WebViewHostConfig config;
    config.context = &context;
    config.token = token;
    config.windows = &windows;
    config.user_data_folder = L"C:\\Users\\operator\\AppData\\Local\\org.example.caller";
    config.on_failure = [this](const std::string& text) { failures.push_back(text); };
    config.on_web_view_ready = [this] {
      // Only once the page is on its way.
      EXPECT_FALSE(runtime.navigations.empty());
      ++ready;
    };
    config.on_environment_failure = [this](HRESULT result) {
      // Storing the number of failures seen so far lets a test prove the order of the two
      // callbacks: 0 means this one came before the failure report.
      environment_failures.emplace_back(result, failures.size());
    };
    if (!use_window_timer) {
      // Keeps the task instead of running it, so a test can read the delay and choose when the
      // recovery happens, without waiting for real time.
      config.schedule = [this](std::chrono::milliseconds delay, std::function<void()> task) {
        scheduled.emplace_back(delay, std::move(task));
      };
    }
    return config;
  }

  // Runs the oldest scheduled recovery and whatever the runtime then owes.
  void run_scheduled() {
    ASSERT_TRUE(!scheduled.empty());
    // The task is taken out and its entry removed before it runs, because a recovery that fails
    // schedules another one. That adds to this vector and could move its elements while the task
    // is still executing.
    auto task = std::move(scheduled.front().second);
    scheduled.erase(scheduled.begin());
    task();
    runtime.run_pending();
  }

  // Creates the host and lets the runtime finish every asynchronous step.
  void start() {
    // The constructor only begins the start-up. The environment, the controller, the script and
    // the navigation follow as pending steps of the fake, which are run here until none is left.
    host = std::make_unique<murbo::win::WebViewHost>(window.get(), config(), runtime.factory());
    runtime.run_pending();
  }

  // The ids tell the two outcomes apart in a reply: 101 comes back with a result, 202 with a
  // refusal. The token is a parameter so that the same request can be sent with a wrong one.
  std::string request_body(const char* operation, const json& args,
                           const murbo::bridge::BridgeToken& with) const {
    return json{{"operation", operation},
                {"args", args},
                {"callback", 101},
                {"error", 202},
                {"token", with.text()}}
        .dump();
  }

  std::shared_ptr<RequestOutcome> bridge_post(const char* operation, const json& args,
                                              const murbo::bridge::BridgeToken& with,
                                              const wchar_t* origin = L"http://murbo.localhost") {
    FakeWebView2Runtime::Headers headers = {{L"Content-Type", L"text/plain;charset=UTF-8"}};
    // A null origin leaves the header out altogether, which is a different case from the literal
    // value "null".
    if (origin) headers.emplace_back(L"Origin", origin);
    return runtime.request(L"http://ipc.localhost/" + utf8_to_wide(operation), L"POST",
                           request_body(operation, args, with), headers);
  }
};

// Reads the file in binary mode, since text mode would change line endings and the comparison is
// byte for byte. A file that cannot be opened gives an empty vector, which the caller has to rule
// out.
std::vector<std::uint8_t> page_file(const std::string& name) {
  std::ifstream in(std::string(MURBO_TEST_PAGE_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Index of the first matching call, or -1 when it was never made.
std::ptrdiff_t position(const std::vector<std::string>& calls, const std::string& call) {
  const auto found = std::find(calls.begin(), calls.end(), call);
  return found == calls.end() ? -1 : found - calls.begin();
}

// The caller must already know that there is a response. Parsing without exceptions turns bad JSON
// into a discarded value, which then fails the comparison instead of ending the test with a throw.
json parse_body(const RequestOutcome& outcome) {
  const auto& body = outcome.response->body;
  return json::parse(std::string(body.begin(), body.end()), nullptr, false);
}

// The other tests need a real parent window. This one shows directly when the desktop session
// cannot create it.
TEST(WebView, TestWindowExists) {
  Fixture f;
  ASSERT_TRUE(f.window.get() != nullptr);
}

TEST(WebView, StartArgumentsAndUserDataFolderArePassedAsGiven) {
  Fixture f;
  f.start();
  EXPECT_EQ(f.runtime.factory_calls, 1);
  EXPECT_TRUE(f.runtime.user_data_folder ==
              L"C:\\Users\\operator\\AppData\\Local\\org.example.caller");
  EXPECT_TRUE(f.runtime.browser_arguments ==
              L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
              L"--autoplay-policy=no-user-gesture-required");
  // Read by the loader during the call, as the browser arguments are.
  EXPECT_TRUE(f.runtime.target_version == MURBO_TEST_SDK_RUNTIME_VERSION);
  EXPECT_TRUE(f.failures.empty());
}

TEST(WebView, ControllerFillsTheWindowWithTheFixedSettings) {
  Fixture f;
  f.start();
  const auto& controller = f.runtime.controller;
  EXPECT_TRUE(controller.parent == f.window.get());
  EXPECT_TRUE(controller.visible == true);
  EXPECT_TRUE(controller.focus_moves >= 1);
  // The next lines read through the optional, so the test stops here when no colour was set.
  ASSERT_TRUE(controller.background.has_value());
  // Full alpha makes the background opaque; the other three channels form the colour BD2035.
  EXPECT_EQ(int(controller.background->A), 255);
  EXPECT_EQ(int(controller.background->R), 0xBD);
  EXPECT_EQ(int(controller.background->G), 0x20);
  EXPECT_EQ(int(controller.background->B), 0x35);
  // An optional that was never set does not equal false, so this proves that the host turned
  // dropping off rather than left it untouched.
  EXPECT_TRUE(controller.external_drop == false);
  RECT client{};
  GetClientRect(f.window.get(), &client);
  ASSERT_TRUE(controller.bounds.has_value());
  EXPECT_TRUE(EqualRect(&*controller.bounds, &client));
  // Two empty rectangles would also be equal, so the client area must have a real size for the
  // comparison above to mean anything.
  EXPECT_TRUE(client.right > 0 && client.bottom > 0);

  const auto& settings = f.runtime.settings;
  EXPECT_TRUE(settings.status_bar == false);
  EXPECT_TRUE(settings.zoom_control == false);
  EXPECT_TRUE(settings.pinch_zoom == false);
  EXPECT_TRUE(settings.swipe_navigation == false);
  EXPECT_TRUE(settings.dev_tools == false);
  EXPECT_TRUE(settings.default_context_menus == true);
  EXPECT_TRUE(settings.script == true);
  EXPECT_TRUE(settings.web_message == true);  // the fallback channel needs it
  EXPECT_TRUE(f.host->has_controller());
}

TEST(WebView, AnOlderRuntimeWithoutTheNewerInterfacesStillStarts) {
  Fixture f;
  // Set before the start, as the host asks for the newer interfaces while it sets up the
  // controller and settings.
  f.runtime.legacy_runtime = true;
  f.start();
  EXPECT_TRUE(f.failures.empty());
  // Unset values show that the newer setters were never reached, while the basic settings and the
  // navigation below went ahead as usual.
  EXPECT_TRUE(!f.runtime.controller.background.has_value());
  EXPECT_TRUE(!f.runtime.controller.external_drop.has_value());
  EXPECT_TRUE(!f.runtime.settings.pinch_zoom.has_value());
  EXPECT_TRUE(!f.runtime.settings.swipe_navigation.has_value());
  EXPECT_TRUE(f.runtime.settings.status_bar == false);
  EXPECT_EQ(f.runtime.navigations.size(), std::size_t{1});
}

TEST(WebView, ResizeFollowsTheClientArea) {
  Fixture f;
  f.start();
  SetWindowPos(f.window.get(), nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
  // The host is told of the new size by a direct call, and must read the client area again rather
  // than keep the one from the start.
  f.host->resize();
  RECT client{};
  GetClientRect(f.window.get(), &client);
  ASSERT_TRUE(f.runtime.controller.bounds.has_value());
  EXPECT_TRUE(EqualRect(&*f.runtime.controller.bounds, &client));
  const int before = f.runtime.controller.focus_moves;
  f.host->focus();
  EXPECT_EQ(f.runtime.controller.focus_moves, before + 1);
  f.host->moved();
  // Exactly one notice is expected: the size change above used SWP_NOMOVE, so only this call to
  // moved() reports a position.
  EXPECT_EQ(f.runtime.controller.position_notices, 1);
}

TEST(WebView, BridgeScriptIsInPlaceBeforeTheFirstNavigation) {
  Fixture f;
  // Created without start(), which would run all pending steps at once and hide the moment between
  // adding the script and navigating.
  f.host =
      std::make_unique<murbo::win::WebViewHost>(f.window.get(), f.config(), f.runtime.factory());
  // Until the runtime has finished adding the script, nothing may load.
  while (!f.runtime.pending.empty() && f.runtime.scripts.empty()) {
    // The step is taken off the queue before it is called, because running it may queue the next
    // one.
    auto next = std::move(f.runtime.pending.front());
    f.runtime.pending.pop_front();
    next();
  }
  // The loop also ends when the queue runs dry, so the script has to be shown to have arrived
  // before the state around it is judged.
  ASSERT_TRUE(f.runtime.scripts.size() == 1);
  EXPECT_TRUE(f.runtime.navigations.empty());
  // The controller and its settings exist, the script is not yet taken: the
  // window stays hidden.
  EXPECT_EQ(f.ready, std::size_t{0});
  f.runtime.run_pending();

  ASSERT_TRUE(f.runtime.navigations.size() == 1);
  EXPECT_EQ(f.ready, std::size_t{1});
  EXPECT_TRUE(f.runtime.navigations[0] == L"http://murbo.localhost/index.html");
  const auto& calls = f.runtime.calls;
  const auto navigate = position(calls, "Navigate http://murbo.localhost/index.html");
  // An absent call has position -1, which would pass the order comparison by itself, so its
  // presence is tested first.
  EXPECT_TRUE(position(calls, "AddScript completed") >= 0 &&
              position(calls, "AddScript completed") < navigate);
  // Requests are routed before anything is loaded.
  EXPECT_TRUE(position(calls, "AddFilter http://murbo.localhost/*") >= 0 &&
              position(calls, "AddFilter http://murbo.localhost/*") < navigate);
  EXPECT_TRUE(position(calls, "AddFilter http://ipc.localhost/*") >= 0 &&
              position(calls, "AddFilter http://ipc.localhost/*") < navigate);
  EXPECT_TRUE(position(calls, "add_WebResourceRequested") < navigate);
  EXPECT_TRUE(position(calls, "add_WebMessageReceived") < navigate);
  for (const auto& filter : f.runtime.filters) {
    // The filter must cover every kind of resource, or scripts, images and fetches from these
    // origins could pass the host by.
    EXPECT_TRUE(filter.second == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  }

  const std::string script = wide_to_utf8(f.runtime.scripts[0]);
  // The script carries this host's token, the bridge address and the channel name, which the page
  // side needs to send a request the router accepts.
  EXPECT_TRUE(script.find(f.token.text()) != std::string::npos);
  EXPECT_TRUE(script.find("\"http://ipc.localhost/\"") != std::string::npos);
  EXPECT_TRUE(script.find("\"webview2\"") != std::string::npos);
  EXPECT_TRUE(script.find("__HOST__") != std::string::npos);
  EXPECT_TRUE(f.failures.empty());
}

TEST(WebView, PageRequestsAreAnsweredFromTheEmbeddedStore) {
  Fixture f;
  f.start();
  struct Case {
    const wchar_t* url;
    const char* file;  // in dist/
    const char* type;
    // Whether the response is the document, and so must carry a Content-Security-Policy. Other
    // assets must not have the header.
    bool document;
  };
  const std::vector<Case> cases = {
      {L"http://murbo.localhost/index.html", "index.html", "text/html", true},
      {L"http://murbo.localhost/", "index.html", "text/html", true},
      {L"http://murbo.localhost/?fresh=1", "index.html", "text/html", true},
      {L"http://murbo.localhost/app.js", "app.js", "text/javascript", false},
      {L"http://murbo.localhost/style.css?v=1", "style.css", "text/css", false},
      {L"http://murbo.localhost/murbo.png", "murbo.png", "image/png", false},
      {L"http://murbo.localhost/ribbon.png", "ribbon.png", "image/png", false},
      {L"http://murbo.localhost/bingo-logo.png", "bingo-logo.png", "image/png", false},
      // Made-up addresses get the document, typed by its signature.
      {L"http://murbo.localhost/favicon.ico", "index.html", "text/html", true},
      {L"http://murbo.localhost/no/such/page", "index.html", "text/html", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(wide_to_utf8(c.url));
    // An address alone is enough here: the fake plays the engine and hands the request to the
    // host's handler.
    const auto outcome = f.runtime.request(c.url);
    ASSERT_TRUE(outcome->response.has_value());
    const auto& response = *outcome->response;
    const std::vector<std::uint8_t> expected = page_file(c.file);
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.reason == L"OK");
    EXPECT_EQ(response.header("Content-Type"), std::string(c.type));
    EXPECT_EQ(response.header("Access-Control-Allow-Origin"),
              std::string("http://murbo.localhost"));
    EXPECT_EQ(response.header("Content-Security-Policy").has_value(), c.document);
    // Guards the comparison below: with an unreadable file an empty response body would match an
    // empty expectation.
    EXPECT_FALSE(expected.empty());
    EXPECT_TRUE(response.body == expected);
    EXPECT_FALSE(outcome->deferred);
  }
  // The document's policy carries the script's hash and admits the bridge.
  const auto document = f.runtime.request(L"http://murbo.localhost/index.html");
  // An absent header becomes an empty string, so the two searches fail cleanly instead of reading
  // an empty optional.
  const std::string policy = document->response->header("Content-Security-Policy").value_or("");
  EXPECT_TRUE(policy.find("script-src 'self' 'sha256-") != std::string::npos);
  EXPECT_TRUE(policy.find("connect-src ipc: http://ipc.localhost") != std::string::npos);
}

TEST(WebView, RequestsForOtherHostsAreLeftAlone) {
  Fixture f;
  f.start();
  const auto outcome = f.runtime.request(L"http://example.com/index.html");
  // No response and no deferral together mean that the host did not touch the request, and the
  // engine goes on with it as usual.
  EXPECT_TRUE(!outcome->response.has_value());
  EXPECT_TRUE(!outcome->deferred);
}

TEST(WebView, BridgeRequestsGoToTheRouter) {
  Fixture f;
  f.start();
  const auto query = f.bridge_post("window.is_fullscreen", {{"label", "main"}}, f.token);
  ASSERT_TRUE(query->response.has_value());
  EXPECT_EQ(query->response->status, 200);
  EXPECT_TRUE(query->response->header("Access-Control-Allow-Origin") ==
              std::string("http://murbo.localhost"));
  EXPECT_TRUE(query->response->header("Content-Type") == std::string("application/json"));
  // The id is the success callback and the payload the recorded state, which is still false
  // because nothing has been changed yet.
  EXPECT_EQ(parse_body(*query), (json{{"id", 101}, {"payload", false}}));

  const auto change =
      f.bridge_post("window.set_fullscreen", {{"label", "main"}, {"value", true}}, f.token);
  ASSERT_TRUE(change->response.has_value());
  EXPECT_EQ(parse_body(*change), (json{{"id", 101}, {"payload", nullptr}}));
  EXPECT_TRUE(f.windows.values() == std::vector<bool>{true});

  const auto again = f.bridge_post("window.is_fullscreen", {{"label", "main"}}, f.token);
  // The same query now gives true, so both operations reached the same window object through the
  // router.
  EXPECT_EQ(parse_body(*again), (json{{"id", 101}, {"payload", true}}));

  // A change without its argument is refused, naming it; nothing happens.
  const auto missing = f.bridge_post("window.set_fullscreen", {{"label", "main"}}, f.token);
  ASSERT_TRUE(missing->response.has_value());
  EXPECT_EQ(missing->response->status, 400);
  const json refusal = parse_body(*missing);
  EXPECT_EQ(refusal["id"], json(202));
  EXPECT_TRUE(refusal["payload"].get<std::string>().find("value") != std::string::npos);
  // Still the single change made earlier in this test: the refused request has not added one.
  EXPECT_EQ(f.windows.changes.size(), std::size_t{1});
}

TEST(WebView, BridgeRefusesForeignOrigins) {
  Fixture f;
  f.start();
  // The last entry is a null pointer, which omits the Origin header. It is cast because a bare
  // nullptr has another type than the strings, and the list could not be deduced. The token is
  // right in all three cases, so the origin alone causes the refusal.
  for (const wchar_t* origin :
       {L"http://example.com", L"null", static_cast<const wchar_t*>(nullptr)}) {
    const auto outcome = f.bridge_post("window.set_fullscreen",
                                       {{"label", "main"}, {"value", true}}, f.token, origin);
    ASSERT_TRUE(outcome->response.has_value());
    // A caller with the right token gets an answer even when it is refused; only requests without
    // a valid token are held in silence.
    EXPECT_EQ(outcome->response->status, 400);
    const json refusal = parse_body(*outcome);
    EXPECT_EQ(refusal["id"], json(202));
    EXPECT_TRUE(refusal["payload"].get<std::string>().find("window.set_fullscreen") !=
                std::string::npos);
  }
  EXPECT_TRUE(f.windows.changes.empty());
}

TEST(WebView, ABadTokenGetsNoAnswerUntilItsDocumentIsGone) {
  Fixture f;
  f.start();
  const murbo::bridge::BridgeToken other(other_bytes);
  // The origin and the operation are both in order, so only the token separates this request from
  // one that would be carried out.
  const auto dropped =
      f.bridge_post("window.set_fullscreen", {{"label", "main"}, {"value", true}}, other);
  // Deferred but not completed means the request stays open: the page sees neither a result nor an
  // error.
  EXPECT_TRUE(dropped->deferred);
  EXPECT_TRUE(!dropped->completed);
  EXPECT_TRUE(!dropped->response.has_value());
  EXPECT_TRUE(f.windows.changes.empty());
  // A body that is not a request at all, and carries no token, is the same.
  const auto garbage = f.runtime.request(L"http://ipc.localhost/window.is_fullscreen", L"POST",
                                         "{not json", {{L"Origin", L"http://murbo.localhost"}});
  EXPECT_TRUE(garbage->deferred && !garbage->completed && !garbage->response);
  // So is a body far larger than any request, even with the right token.
  const std::string huge = f.request_body(
      "window.set_fullscreen", {{"label", std::string(70000, 'x')}, {"value", true}}, f.token);
  const auto oversized = f.runtime.request(L"http://ipc.localhost/window.set_fullscreen", L"POST",
                                           huge, {{L"Origin", L"http://murbo.localhost"}});
  EXPECT_TRUE(oversized->deferred && !oversized->completed && !oversized->response);

  // The next document: the held requests end without anything a page may
  // read, and without going on to the network.
  f.runtime.content_loading();
  EXPECT_TRUE(dropped->completed);
  ASSERT_TRUE(dropped->response.has_value());
  // Without this header the page's cross-origin fetch fails, so the script cannot even read the
  // status.
  EXPECT_TRUE(!dropped->response->header("Access-Control-Allow-Origin").has_value());
  EXPECT_TRUE(dropped->response->body.empty());
  EXPECT_TRUE(garbage->completed);
  EXPECT_TRUE(f.windows.changes.empty());
}

TEST(WebView, HeldRequestsAreBounded) {
  Fixture f;
  f.start();
  const murbo::bridge::BridgeToken other(other_bytes);
  std::vector<std::shared_ptr<RequestOutcome>> held;
  held.reserve(80);
  // Each request carries the wrong token and is held, so the list would grow to 80 if nothing were
  // given up.
  for (int i = 0; i < 80; ++i) held.push_back(f.bridge_post("window.is_fullscreen", {}, other));
  const auto still_open = std::count_if(held.begin(), held.end(),
                                        [](const auto& outcome) { return !outcome->completed; });
  // Leaves the exact limit open: some requests are still held and some were ended. The next two
  // lines fix the order, in which the oldest are given up and the newest stays.
  EXPECT_TRUE(still_open > 0 && still_open < 80);
  EXPECT_TRUE(held.front()->completed);  // the oldest made room
  EXPECT_TRUE(!held.back()->completed);
}

TEST(WebView, BridgePreflightAndOtherMethods) {
  Fixture f;
  f.start();
  // A preflight carries no token, so it has to be answered before any token check, or the browser
  // would never send the real request.
  const auto preflight = f.runtime.request(L"http://ipc.localhost/window.is_fullscreen", L"OPTIONS",
                                           {}, {{L"Origin", L"http://murbo.localhost"}});
  ASSERT_TRUE(preflight->response.has_value());
  EXPECT_EQ(preflight->response->status, 204);
  EXPECT_TRUE(preflight->response->header("Access-Control-Allow-Origin") ==
              std::string("http://murbo.localhost"));
  const auto get = f.runtime.request(L"http://ipc.localhost/window.is_fullscreen");
  ASSERT_TRUE(get->response.has_value());
  // The method is turned down with an answer rather than held, though this request has no token
  // either.
  EXPECT_EQ(get->response->status, 405);
  EXPECT_TRUE(f.windows.changes.empty());
}

// The fallback answer is one JSON string holding the router's message.
std::optional<json> posted_message(const std::wstring& posted) {
  const json outer = json::parse(wide_to_utf8(posted), nullptr, false);
  // An answer sent as a bare object would fail here. The page expects a string, which it then
  // parses itself.
  if (!outer.is_string()) return std::nullopt;
  return json::parse(outer.get<std::string>(), nullptr, false);
}

TEST(WebView, FallbackChannelIsServedWithJsonAnswers) {
  Fixture f;
  f.start();
  const std::wstring page = L"http://murbo.localhost/index.html";
  f.runtime.post_message(
      page, utf8_to_wide(f.request_body("window.set_fullscreen",
                                        {{"label", "main"}, {"value", true}}, f.token)));
  // This request names no label and is still answered, with the state that the message before it
  // has set.
  f.runtime.post_message(
      page, utf8_to_wide(f.request_body("window.is_fullscreen", json::object(), f.token)));
  ASSERT_TRUE(f.runtime.posted_json.size() == 2);
  EXPECT_TRUE(posted_message(f.runtime.posted_json[0]) ==
              json({{"id", 101}, {"payload", nullptr}}));
  EXPECT_TRUE(posted_message(f.runtime.posted_json[1]) == json({{"id", 101}, {"payload", true}}));
  EXPECT_TRUE(f.windows.values() == std::vector<bool>{true});
  // Answers travel as data, never as script text.
  EXPECT_TRUE(f.runtime.executed_scripts.empty());

  // A refusal whose text holds quotes and line separators still arrives intact.
  f.runtime.post_message(
      page, utf8_to_wide(f.request_body("window.is_fullscreen",
                                        {{"label", "ma\"in\xE2\x80\xA8</script>"}}, f.token)));
  // Each request adds exactly one answer, so this refusal is the third.
  ASSERT_TRUE(f.runtime.posted_json.size() == 3);
  const auto refusal = posted_message(f.runtime.posted_json[2]);
  ASSERT_TRUE(refusal.has_value() && (*refusal)["payload"].is_string());
  // The label comes back inside the refusal text, with its quote, the bytes of U+2028 and the
  // closing tag unchanged after both layers of JSON.
  EXPECT_TRUE((*refusal)["payload"].get<std::string>().find("ma\"in\xE2\x80\xA8</script>") !=
              std::string::npos);
}

TEST(WebView, FallbackChannelChecksSourceAndToken) {
  Fixture f;
  f.start();
  const std::string change =
      f.request_body("window.set_fullscreen", {{"label", "main"}, {"value", true}}, f.token);
  // Another origin: refused, and nothing changes.
  f.runtime.post_message(L"https://example.com/page.html", utf8_to_wide(change));
  ASSERT_TRUE(f.runtime.posted_json.size() == 1);
  const auto refusal = posted_message(f.runtime.posted_json[0]);
  ASSERT_TRUE(refusal.has_value());
  // The error callback, since the token was right and only the source was foreign.
  EXPECT_EQ((*refusal)["id"], json(202));
  // A wrong token, or a message that is no text: silence.
  const murbo::bridge::BridgeToken other(other_bytes);
  f.runtime.post_message(L"http://murbo.localhost/index.html",
                         utf8_to_wide(f.request_body("window.set_fullscreen",
                                                     {{"label", "main"}, {"value", true}}, other)));
  f.runtime.post_object_message(L"http://murbo.localhost/index.html");
  // Still only the refusal from the foreign origin: neither the wrong token nor the object message
  // produced an answer.
  EXPECT_EQ(f.runtime.posted_json.size(), std::size_t{1});
  EXPECT_TRUE(f.windows.changes.empty());
}

TEST(WebView, StartUpFailuresAreReportedOnce) {
  struct Case {
    const char* name;
    // A pointer to the result field of the fake, so one loop can make a different start-up step
    // fail in each round.
    HRESULT FakeWebView2Runtime::*step;
    const char* mentions;
    bool environment;  // the environment's own answer is handed on
  };
  const std::vector<Case> cases = {
      {"factory", &FakeWebView2Runtime::factory_result, "environment", true},
      {"environment", &FakeWebView2Runtime::environment_result, "environment", true},
      {"controller", &FakeWebView2Runtime::controller_result, "controller", false},
      {"script", &FakeWebView2Runtime::script_result, "script", false},
  };
  for (const Case& c : cases) {
    Fixture f;
    // Only this step fails. Each round has its own fixture, so the others keep their normal
    // results.
    f.runtime.*c.step = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    f.start();
    SCOPED_TRACE(c.name);
    ASSERT_EQ(f.failures.size(), std::size_t{1});
    EXPECT_TRUE(f.failures[0].find(c.mentions) != std::string::npos);
    // The code of ERROR_ACCESS_DENIED, which is 5, as an HRESULT: 0x80070000 plus 5. The report
    // must carry the number as well as the name of the step.
    EXPECT_TRUE(f.failures[0].find("0x80070005") != std::string::npos);
    EXPECT_TRUE(f.runtime.navigations.empty());
    // Nothing to show: the window is never shown before the failure's end.
    EXPECT_EQ(f.ready, std::size_t{0});
    if (c.environment) {
      // Before the failure itself, so the host can decide what to show.
      ASSERT_EQ(f.environment_failures.size(), std::size_t{1});
      EXPECT_EQ(f.environment_failures[0].first, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
      // Zero reports had been made when the environment's answer was handed on, so that callback
      // came first.
      EXPECT_EQ(f.environment_failures[0].second, std::size_t{0});
    } else {
      EXPECT_TRUE(f.environment_failures.empty());
    }
  }
}

TEST(WebView, MicrosoftsLoaderWithoutARuntimeFailsTheStartAndStaysLoaded) {
  // The build puts the SDK's WebView2Loader.dll next to the programs; no
  // runtime is installed here, so creating the environment fails.
  Fixture f;
  // No factory is passed, so the host loads the real loader DLL and the fake stays unused, which
  // the call count below confirms.
  f.host = std::make_unique<murbo::win::WebViewHost>(f.window.get(), f.config());
  const DWORD until = GetTickCount() + 10'000;
  // The failure may arrive through window messages, so they have to be dispatched while waiting.
  // The deadline keeps a lost answer from hanging the test.
  while (f.failures.empty() && GetTickCount() < until) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(10);
  }
  ASSERT_TRUE(f.failures.size() == 1);
  EXPECT_TRUE(f.failures[0].find("creating the WebView2 environment") != std::string::npos);
  // The loader's own answer, which the host reads as "no usable runtime".
  ASSERT_EQ(f.environment_failures.size(), std::size_t{1});
  EXPECT_TRUE(murbo::win::means_no_usable_runtime(f.environment_failures[0].first))
      << std::hex << f.environment_failures[0].first;
  EXPECT_EQ(f.runtime.factory_calls, 0);
  EXPECT_TRUE(!f.host->has_controller());
  f.host.reset();
  // The DLL must outlast the host that loaded it. Were it unloaded with the host, this lookup
  // would return null.
  EXPECT_TRUE(GetModuleHandleW(L"WebView2Loader.dll") != nullptr);
}

TEST(WebView, ClosingTheHostClosesTheWebView) {
  Fixture f;
  f.start();
  const murbo::bridge::BridgeToken other(other_bytes);
  const auto held = f.bridge_post("window.is_fullscreen", {}, other);
  // The number registered after a complete start. It must fall to zero on closing, or the engine
  // could call into a host that no longer exists.
  EXPECT_EQ(f.runtime.handlers_registered(), 5);
  f.host.reset();
  EXPECT_TRUE(f.runtime.controller.closed);
  EXPECT_EQ(f.runtime.handlers_registered(), 0);
  // The held request is ended by the closing, so its deferral does not stay open.
  EXPECT_TRUE(held->completed);
  // Late completions from the runtime find nothing to act on.
  const auto late = f.runtime.request(L"http://murbo.localhost/index.html");
  EXPECT_TRUE(!late->response.has_value());
}

TEST(WebView, ClosingEarlyLeavesNothingForTheDestructor) {
  Fixture f;
  f.start();
  f.host->close();
  EXPECT_TRUE(f.runtime.controller.closed);
  EXPECT_EQ(f.runtime.handlers_registered(), 0);
  // The flag is cleared by hand so that a second close would set it again and show up in the last
  // check.
  f.runtime.controller.closed = false;
  // Calls after close() must be harmless, because window messages can still reach the host between
  // closing and destruction.
  f.host->resize();
  f.host->focus();
  f.host.reset();
  EXPECT_TRUE(!f.runtime.controller.closed);  // closed once, not twice
  EXPECT_TRUE(f.failures.empty());
}

TEST(WebView, DestroyingTheHostBeforeTheRuntimeAnswersIsSafe) {
  Fixture f;
  f.host =
      std::make_unique<murbo::win::WebViewHost>(f.window.get(), f.config(), f.runtime.factory());
  // The host goes while its first step is still pending. That step must notice this when it runs,
  // instead of using the dead object.
  f.host.reset();
  f.runtime.run_pending();  // the environment arrives for a host that is gone
  EXPECT_TRUE(f.runtime.navigations.empty());
  EXPECT_TRUE(f.failures.empty());
}

TEST(WebView, TheControllerHearsOfWindowMovesAndClosesBeforeItsWindowGoes) {
  Fixture f;
  f.start();
  const int before = f.runtime.controller.position_notices;
  SetWindowPos(f.window.get(), nullptr, 120, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(f.window.get(), nullptr, 200, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // One notice for each of the two moves, without a call to moved(): the host hears them from the
  // window itself.
  EXPECT_EQ(f.runtime.controller.position_notices, before + 2);

  // The window goes with the host still alive (the message loop ends after
  // it): the controller is closed while its parent still exists.
  f.window.destroy();
  EXPECT_TRUE(f.runtime.controller.closed);
  // Closing has to happen while the parent handle is still valid, so the host must act on the
  // start of the window's destruction, not after it.
  EXPECT_TRUE(f.runtime.controller.parent_alive_at_close == true);
  EXPECT_EQ(f.runtime.handlers_registered(), 0);
  f.host.reset();
  // The host's own destructor finds the controller already gone and does not close it again.
  EXPECT_EQ(f.runtime.controller_closes, 1);
  EXPECT_TRUE(f.failures.empty());
}

TEST(WebView, ClosingTheMainWindowClosesTheControllerFirstAndEndsWith0) {
  // The program's own window and message loop: the close button's message
  // destroys the window, whose end the web view hears before the window's
  // own handling and the loop's end.
  Fixture f;
  // The real main window replaces the fixture's plain one, because its close handling is what ends
  // the message loop.
  murbo::win::MainWindow window(f.context.main_window, std::nullopt);
  f.host =
      std::make_unique<murbo::win::WebViewHost>(window.hwnd(), f.config(), f.runtime.factory());
  f.runtime.run_pending();
  ASSERT_TRUE(f.host->has_controller());
  window.show();
  // Posted rather than sent, so the message waits in the queue and is handled by the loop below,
  // as a click on the close button would be.
  PostMessageW(window.hwnd(), WM_CLOSE, 0, 0);
  // Returns only when the window's end has posted the quit message; 0 is the exit code of a normal
  // end.
  EXPECT_EQ(murbo::win::run_message_loop(), 0);
  EXPECT_TRUE(f.runtime.controller.closed);
  EXPECT_TRUE(f.runtime.controller.parent_alive_at_close == true);
  EXPECT_TRUE(!IsWindow(f.runtime.controller.parent));
  EXPECT_EQ(f.runtime.handlers_registered(), 0);
  f.host.reset();
  EXPECT_EQ(f.runtime.controller_closes, 1);
}

TEST(WebView, ABridgePostWhoseBodyNeverArrivedIsSentToTheMessageChannel) {
  // An engine defect empties the body of some cross-origin POSTs. The host
  // cannot read such a request, so it answers with the status that makes the
  // injected script resend it by the message channel.
  Fixture f;
  f.start();
  // Once with the usual headers and once with none. Even without an Origin the answer must be
  // readable by the page, or its script could not see the status that asks for the resend.
  for (const FakeWebView2Runtime::Headers& headers :
       {FakeWebView2Runtime::Headers{{L"Origin", L"http://murbo.localhost"},
                                     {L"Content-Type", L"text/plain;charset=UTF-8"}},
        FakeWebView2Runtime::Headers{}}) {
    const auto lost =
        f.runtime.request(L"http://ipc.localhost/window.set_fullscreen", L"POST", "", headers);
    ASSERT_TRUE(lost->response.has_value());
    EXPECT_EQ(lost->response->status, murbo::bridge::resend_by_channel_status);
    EXPECT_TRUE(lost->response->reason == L"Length Required");
    EXPECT_TRUE(lost->response->header("Access-Control-Allow-Origin") ==
                std::string("http://murbo.localhost"));
    EXPECT_TRUE(!lost->deferred);
  }
  // The two lost posts had no effect, so the resend below cannot carry out a change for the second
  // time.
  EXPECT_TRUE(f.windows.changes.empty());
  // The same request by the channel is carried out and answered.
  f.runtime.post_message(
      L"http://murbo.localhost/index.html",
      utf8_to_wide(
          f.request_body("window.set_fullscreen", {{"label", "main"}, {"value", true}}, f.token)));
  EXPECT_TRUE(f.windows.values() == std::vector<bool>{true});
  EXPECT_EQ(f.runtime.posted_json.size(), std::size_t{1});
}

TEST(WebView, AFailedResponseNeverLetsARequestGoOnToTheNetwork) {
  struct Case {
    const char* name;
    int failures;  // CreateWebResourceResponse calls that fail
    bool bridge;   // a bridge POST, else a page request
    int status;    // what the request ends with; 0: held unanswered
  };
  const std::vector<Case> cases = {
      {"page, the answer fails", 1, false, 500},
      {"page, the fallback fails too", 2, false, 0},
      {"bridge, the answer fails", 1, true, 500},
      {"bridge, the fallback fails too", 2, true, 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.start();
    // Set after the start, so the failures are used up by the request under test. One failure
    // spends the normal answer, and the 500 takes its place. Two spend both, and the request can
    // only be held.
    f.runtime.response_failures = c.failures;
    const auto outcome = c.bridge
                             ? f.bridge_post("window.is_fullscreen", {{"label", "main"}}, f.token)
                             : f.runtime.request(L"http://murbo.localhost/index.html");
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(outcome->goes_to_network());
    // Zero marks the rows where no response could be made, so the request must be held instead of
    // answered.
    if (c.status) {
      ASSERT_TRUE(outcome->response.has_value());
      EXPECT_EQ(outcome->response->status, c.status);
      EXPECT_FALSE(outcome->response->reason.empty());
    } else {
      EXPECT_TRUE(outcome->deferred && !outcome->completed);
      // The next document: now it can be answered, and is.
      f.runtime.content_loading();
      // The two failures are used up by now, so ending the held request can create a response.
      EXPECT_TRUE(outcome->completed && outcome->response.has_value());
    }
  }

  // An engine that can make no response at all: a held request stays held
  // rather than being completed on to the network.
  Fixture f;
  f.start();
  // Far more failures than the test can use up, so no response can be created even when the next
  // document loads.
  f.runtime.response_failures = 1000;
  const auto stuck = f.runtime.request(L"http://murbo.localhost/app.js");
  f.runtime.content_loading();
  EXPECT_TRUE(!stuck->goes_to_network());
  EXPECT_TRUE(stuck->deferred && !stuck->completed);
}

TEST(WebView, ARequestThatCannotBeDeferredFailsClosed) {
  // A request to be held whose deferral the engine refuses: left without a
  // response it would go on to the network, so it gets an error the page
  // cannot read instead.
  Fixture f;
  f.start();
  // Holding a request depends on the engine granting a deferral; here every attempt to get one
  // fails.
  f.runtime.deferral_result = E_FAIL;
  const murbo::bridge::BridgeToken other(other_bytes);
  const auto refused = f.bridge_post("window.set_fullscreen", {{"value", true}}, other);
  EXPECT_FALSE(refused->goes_to_network());
  EXPECT_FALSE(refused->deferred);
  ASSERT_TRUE(refused->response.has_value());
  // A different status from the 500 used when only the normal answer fails, so the test can tell
  // which way the request ended.
  EXPECT_EQ(refused->response->status, 503);
  EXPECT_FALSE(refused->response->header("Access-Control-Allow-Origin").has_value());
  EXPECT_TRUE(f.windows.changes.empty());
  // A page request whose answers both fail, and which cannot be held either.
  f.runtime.response_failures = 2;
  const auto page = f.runtime.request(L"http://murbo.localhost/index.html");
  EXPECT_FALSE(page->goes_to_network());
  ASSERT_TRUE(page->response.has_value());
  EXPECT_EQ(page->response->status, 503);
}

TEST(WebView, EveryAnswerCarriesAReasonPhrase) {
  Fixture f;
  f.start();
  const murbo::bridge::BridgeToken other(other_bytes);
  // Covers the document, an asset, bridge results and refusals, a preflight, a wrong method, a
  // post with an empty body, and a held request that ends with the next document.
  std::vector<std::shared_ptr<RequestOutcome>> outcomes = {
      f.runtime.request(L"http://murbo.localhost/index.html"),
      f.runtime.request(L"http://murbo.localhost/murbo.png"),
      f.bridge_post("window.is_fullscreen", {{"label", "main"}}, f.token),
      f.bridge_post("window.set_fullscreen", {{"label", "main"}}, f.token),
      f.bridge_post("window.set_size", {{"label", "main"}}, f.token),
      f.runtime.request(L"http://ipc.localhost/window.is_fullscreen", L"OPTIONS"),
      f.runtime.request(L"http://ipc.localhost/window.is_fullscreen", L"GET"),
      f.runtime.request(L"http://ipc.localhost/window.is_fullscreen", L"POST"),
      f.bridge_post("window.is_fullscreen", {}, other),  // held, ended below
  };
  f.runtime.content_loading();
  for (const auto& outcome : outcomes) {
    ASSERT_TRUE(outcome->response.has_value());
    const auto& response = *outcome->response;
    EXPECT_FALSE(response.reason.empty()) << response.status;
    // The phrase sent must be the one the shared table gives for that status, not just some text.
    EXPECT_TRUE(response.reason == utf8_to_wide(murbo::reason_phrase(response.status)))
        << response.status;
  }
}

TEST(WebView, AFailedPageProcessReloadsThePageWithBackOff) {
  Fixture f;
  f.start();
  f.runtime.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  // A second report before the reload has run asks for nothing more.
  f.runtime.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
  ASSERT_TRUE(f.scheduled.size() == 1);
  EXPECT_TRUE(f.scheduled[0].first == std::chrono::milliseconds(0));
  // The first reload has no delay but still goes through the scheduler, so nothing is reloaded
  // while the engine is reporting the failure.
  EXPECT_EQ(f.runtime.reloads, 0);
  f.run_scheduled();
  EXPECT_EQ(f.runtime.reloads, 1);

  // A page that keeps failing: each reload waits longer.
  std::vector<std::int64_t> delays;
  // The immediate reload above was the first step, so these six start at one second and double
  // each time: 1000, 2000, 4000, 8000, 16000. The sixth would be 32000 and is held at 30000.
  // Together with the first that makes seven reloads.
  for (int i = 0; i < 6; ++i) {
    f.runtime.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    ASSERT_TRUE(f.scheduled.size() == 1);
    delays.push_back(f.scheduled[0].first.count());
    f.run_scheduled();
  }
  EXPECT_TRUE(delays == (std::vector<std::int64_t>{1000, 2000, 4000, 8000, 16000, 30000}));
  EXPECT_EQ(f.runtime.reloads, 7);
  // The same web view all along; nothing reported as a start-up failure.
  EXPECT_EQ(f.runtime.factory_calls, 1);
  EXPECT_TRUE(f.failures.empty());

  // Helper processes come back by themselves: nothing to do for them.
  for (auto kind : {COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED,
                    COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED,
                    COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED}) {
    // These kinds must not schedule anything, unlike the page and browser processes.
    f.runtime.process_failed(kind);
  }
  EXPECT_TRUE(f.scheduled.empty());
}

TEST(WebView, AFailedBrowserProcessMakesTheWebViewAnew) {
  Fixture f;
  f.start();
  const murbo::bridge::BridgeToken other(other_bytes);
  const auto held = f.bridge_post("window.is_fullscreen", {}, other);
  f.runtime.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  ASSERT_TRUE(f.scheduled.size() == 1);
  // The recovery closes the old controller and repeats the whole start, which ends the held
  // request and adds the script and handlers again. A plain reload would not do, as the objects
  // belong to the process that exited.
  f.run_scheduled();
  EXPECT_EQ(f.runtime.factory_calls, 2);
  EXPECT_EQ(f.runtime.controllers_created, 2);
  EXPECT_EQ(f.runtime.controller_closes, 1);  // the old one
  EXPECT_TRUE(held->completed);
  EXPECT_EQ(f.runtime.scripts.size(), std::size_t{2});
  EXPECT_TRUE(f.runtime.navigations ==
              (std::vector<std::wstring>{L"http://murbo.localhost/index.html",
                                         L"http://murbo.localhost/index.html"}));
  // Five again and not ten: the handlers of the old web view are gone.
  EXPECT_EQ(f.runtime.handlers_registered(), 5);
  EXPECT_TRUE(f.host->has_controller());
  const auto page = f.runtime.request(L"http://murbo.localhost/index.html");
  EXPECT_TRUE(page->response.has_value() && page->response->status == 200);

  // A new start that fails is tried again later, not reported as a failed
  // start of the program (whose window is long on screen).
  f.runtime.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  // Set after the failure event, so the environment is created again and the new start then fails
  // at the controller.
  f.runtime.controller_result = E_FAIL;
  f.run_scheduled();
  ASSERT_TRUE(f.scheduled.size() == 1);
  // The retry must wait, or a start that keeps failing would repeat without a pause.
  EXPECT_TRUE(f.scheduled[0].first > std::chrono::milliseconds(0));
  f.runtime.controller_result = S_OK;
  f.run_scheduled();
  // The first start, the first recovery and the successful retry. The attempt that failed at the
  // controller never came as far as navigating.
  EXPECT_EQ(f.runtime.navigations.size(), std::size_t{3});
  EXPECT_TRUE(f.failures.empty());
}

TEST(WebView, WithoutASchedulerTheRecoveryRunsFromTheWindowTimer) {
  Fixture f;
  // Leaves the schedule callback out of the configuration, so the host has to use its own timer on
  // the window.
  f.use_window_timer = true;
  f.start();
  f.runtime.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  EXPECT_EQ(f.runtime.reloads, 0);  // not from inside the engine's event
  const DWORD until = GetTickCount() + 5'000;
  // Timer messages arrive only while messages are being dispatched, so the test runs a small loop
  // of its own, limited to five seconds.
  while (f.runtime.reloads == 0 && GetTickCount() < until) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(5);
  }
  EXPECT_EQ(f.runtime.reloads, 1);
}

// Marking the request as handled without supplying a window is what stops the engine from opening
// one itself. This holds for the page's own address as well as for a foreign one.
TEST(WebView, ARequestForANewWindowOpensNone) {
  Fixture f;
  f.start();
  const auto outcome = f.runtime.new_window_requested(L"http://murbo.localhost/index.html");
  EXPECT_TRUE(outcome.handled == true);
  EXPECT_TRUE(!outcome.new_window_given);
  const auto outside = f.runtime.new_window_requested(L"https://example.com/");
  EXPECT_TRUE(outside.handled == true);
}

}  // namespace
