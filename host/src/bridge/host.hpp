#pragma once

// The bridge's host side, one object for both platforms: the router, the
// transport, the requests held unanswered and their bound, the answers to
// the message channel and the token's script. A platform hands it the
// requests and messages its web view receives, as bytes, and carries out
// what it decides through a small adapter; nothing of the bridge's rules
// lives in a platform layer.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/access_list.hpp"
#include "bridge/injected_script.hpp"
#include "bridge/router.hpp"
#include "bridge/token.hpp"
#include "bridge/transport.hpp"

namespace murbo {
struct AppContext;
}

namespace murbo::bridge {

// One request the engine waits on, in the platform's own terms (a URI
// scheme request, a resource request's arguments and deferral). The bridge
// host owns it while it is held.
class PendingRequest {
 public:
  virtual ~PendingRequest() = default;
};

// What a platform does for the bridge host. Called on the main thread.
class Adapter {
 public:
  virtual ~Adapter() = default;
  // Answers `request` with `reply`. False when the engine would not take it.
  virtual bool send_reply(PendingRequest& request, const HttpReply& reply) = 0;
  // Keeps `request` open without an answer. False when it cannot be kept
  // open: the host then answers it at once, as a request left alone might
  // go on to the network.
  virtual bool hold(PendingRequest& request) = 0;
  // Ends a held request without telling its sender anything. False when it
  // could not be ended; it then stays held.
  virtual bool release(PendingRequest& request) = 0;
  // Hands `message` (JSON text) to the document's answer function.
  virtual void post_message(const std::string& message) = 0;
};

struct HostSettings {
  BridgeToken token;
  AccessList access;
  std::string endpoint;      // base address of bridge requests, ends with "/"
  std::string page_origin;   // the one origin that may read the answers
  std::string window_label;  // the window whose web view sends the requests
};

// The settings of this program's one window, with the run's token.
HostSettings host_settings(const AppContext& context, BridgeToken token);

// What a request that could not be kept open gets instead: an error no
// document may read (no Access-Control-Allow-Origin), never a pass to the
// network.
HttpReply fail_closed_reply();

class BridgeHost {
 public:
  // `adapter` and `windows` outlive the host.
  BridgeHost(HostSettings settings, Adapter& adapter, WindowOps& windows);
  ~BridgeHost();
  BridgeHost(const BridgeHost&) = delete;
  BridgeHost& operator=(const BridgeHost&) = delete;

  // The script for every document, with the token in it, for `channel`.
  // The caller wipes it (wipe()) once the engine has taken it.
  std::string script(FallbackChannel channel) const;

  // A request to the bridge's endpoint: answered, or held until its
  // document is gone.
  void on_request(std::unique_ptr<PendingRequest> request, const HttpRequest& http);
  // A request posted by the document at `document_address` through its
  // message channel: its answer, if any, goes to the document.
  void on_message(std::string_view text, std::string_view document_address);
  // Every request answers: `reply`, else a bare 500, else it is held. For
  // the platform's own answers (the page's files) as much as the bridge's.
  void answer(std::unique_ptr<PendingRequest> request, const HttpReply& reply);
  // A request the platform could not answer itself: a bare 500, else held.
  void answer_failed(std::unique_ptr<PendingRequest> request);

  // A new document replaced the one that sent the held requests: every
  // held request that can be ended ends.
  void on_new_document();
  // The web view is going: every held request is ended or let go of (a
  // closed web view sends nothing on). The host serves a new web view after.
  void on_close();

  std::size_t held_count() const { return held_.size(); }
  const Router& router() const { return router_; }

 private:
  void hold(std::unique_ptr<PendingRequest> request);
  void release_held(bool closing);

  Router router_;
  Transport transport_;
  std::string window_label_;
  Adapter& adapter_;
  WindowOps& windows_;
  HeldRequests<std::unique_ptr<PendingRequest>> held_;
};

// Overwrites text that held the token before its memory is freed, on both
// platforms alike.
template <class Text>
void wipe(Text& text) {
  volatile auto* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
}

}  // namespace murbo::bridge
