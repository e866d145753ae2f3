// The window's side of the bridge. Receives the page's messages (command
// calls and folder-picker requests, bridge/message.h) through the script
// message handler "vornix", runs them through the command table, and hands
// events and answers back to the page. Each text message from the app's page
// gets one answer, a JSON text: {"ok":RESULT} or {"error":TEXT}; a malformed
// one gets an error and the app goes on. Other messages are refused with
// WebKit's error reply.
//
// Owned by the main window; created, used and destroyed on the main thread.
// The ProgressSinks it hands to commands may be called from any thread: their
// events and a call's answer cross to the main thread through one queue, so
// per emitting thread they keep their order and a call's events reach the
// page before its answer. Events go to the page in batches (one JSON array,
// one function call in the page): what arrives in one main-loop turn, or
// while the previous batch is still being delivered, goes together. Events
// wait while the page is not loaded.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/job_runner.h"
#include "bridge/json.h"
#include "core/progress.h"
#include "platform/linux/glib_ptr.h"

namespace vornix::shell {

// Only pages under this prefix may use the bridge.
inline constexpr char kAppOrigin[] = "vornix://app/";

// Runs a command: Commands::Invoke's contract (`done` once; every event of the
// call emitted before it).
using InvokeFn =
    std::function<void(std::string_view name, const Json& args, std::shared_ptr<ProgressSink> sink,
                       std::function<void(Reply)> done)>;

class BridgeHost {
 public:
  // `view`, `manager` and `parent` must outlive this object.
  BridgeHost(WebKitWebView* view, WebKitUserContentManager* manager, InvokeFn invoke,
             GtkWindow* parent);
  ~BridgeHost();
  BridgeHost(const BridgeHost&) = delete;
  BridgeHost& operator=(const BridgeHost&) = delete;

  // The page has finished loading (true) or a new load started (false).
  void SetPageReady(bool ready);

  // What crosses from any thread to the main thread: an event (JSON text
  // {"event":..,"payload":..}) or the answer of call `call_id`.
  struct Outgoing {
    bool is_event = false;
    std::string text;
    uint64_t call_id = 0;
    bool ok = false;
  };
  class Mailbox;

 private:
  static gboolean OnMessage(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self);
  void HandleMessage(std::string_view text, uint64_t call_id);
  void Receive(std::deque<Outgoing> items);
  void Pump();
  static void OnDelivered(GObject* view, GAsyncResult* result, gpointer self);
  static gboolean OnWaited(gpointer self);
  void Answer(uint64_t call_id, bool ok, const std::string& text);

  struct ReplyUnref {
    void operator()(WebKitScriptMessageReply* r) const { webkit_script_message_reply_unref(r); }
  };

  WebKitWebView* view_;
  WebKitUserContentManager* manager_;
  InvokeFn invoke_;
  GtkWindow* parent_;
  GObjectPtr<JSCContext> js_;  // makes the answer values
  GObjectPtr<GCancellable> cancel_;
  std::shared_ptr<Mailbox> mailbox_;
  gulong message_handler_ = 0;

  uint64_t next_call_ = 1;
  std::map<uint64_t, std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>> calls_;
  std::deque<Outgoing> pending_;  // in order, not yet handed to the page
  bool page_ready_ = false;
  bool in_flight_ = false;  // a batch of events is being run in the page
  // When the last batch went; the next waits for a frame's time after it.
  std::chrono::steady_clock::time_point last_batch_{};
  guint wait_source_ = 0;  // the timeout that sends the next batch
};

}  // namespace vornix::shell
