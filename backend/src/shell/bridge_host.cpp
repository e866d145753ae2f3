#include "shell/bridge_host.h"

#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "bridge/json.h"
#include "bridge/message.h"
#include "shell/folder_picker.h"

namespace vornix::shell {

namespace {
// A frame at 60 Hz.
constexpr std::chrono::milliseconds kBatchInterval{16};
}  // namespace

// The hand-over from any thread to the main thread. One lock and one queue
// for events and answers alike keeps each thread's order, and a call's
// answer behind its events.
class BridgeHost::Mailbox {
 public:
  explicit Mailbox(BridgeHost* host) : host_(host) {}

  void Post(Outgoing item) {
    std::lock_guard lock(mu_);
    items_.push_back(std::move(item));
    if (scheduled_) return;
    scheduled_ = true;
    // The idle source keeps the mailbox alive until it has run.
    auto keep = std::make_unique<std::shared_ptr<Mailbox>>(self_.lock());
    // An idle source, never a direct call: even on the main thread the
    // events of one turn are batched.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          static_cast<std::shared_ptr<Mailbox>*>(data)->get()->Drain();
          return G_SOURCE_REMOVE;
        },
        keep.release(),
        [](gpointer data) {
          std::unique_ptr<std::shared_ptr<Mailbox>> owned(
              static_cast<std::shared_ptr<Mailbox>*>(data));
        });
  }

  // Main thread: the host is going away; later items are dropped.
  void Detach() {
    std::lock_guard lock(mu_);
    host_ = nullptr;
  }

  static std::shared_ptr<Mailbox> Create(BridgeHost* host) {
    auto box = std::make_shared<Mailbox>(host);
    box->self_ = box;
    return box;
  }

 private:
  void Drain() {
    std::deque<Outgoing> items;
    BridgeHost* host;
    {
      std::lock_guard lock(mu_);
      items.swap(items_);
      scheduled_ = false;
      host = host_;
    }
    if (host != nullptr) host->Receive(std::move(items));
  }

  std::mutex mu_;
  BridgeHost* host_;  // guarded by mu_; only dereferenced on the main thread
  std::deque<Outgoing> items_;
  bool scheduled_ = false;
  std::weak_ptr<Mailbox> self_;
};

namespace {

// One call's events, written as JSON on the emitting thread.
class CallSink final : public ProgressSink {
 public:
  explicit CallSink(std::shared_ptr<BridgeHost::Mailbox> box) : box_(std::move(box)) {}
  void Emit(const char* event, const Progress& progress) noexcept override {
    try {
      BridgeHost::Outgoing item;
      item.is_event = true;
      // The payload is written by the bridge's own writer; the wrapper around
      // it by hand, which spares copying the payload into a second record.
      item.text =
          "{\"event\":" + QuoteJson(event) + ",\"payload\":" + WriteJson(ToJson(progress)) + "}";
      box_->Post(std::move(item));
    } catch (...) {
      // A lost event never stops the command.
    }
  }

 private:
  std::shared_ptr<BridgeHost::Mailbox> box_;
};

}  // namespace

BridgeHost::BridgeHost(WebKitWebView* view, WebKitUserContentManager* manager, InvokeFn invoke,
                       GtkWindow* parent)
    : view_(view),
      manager_(manager),
      invoke_(std::move(invoke)),
      parent_(parent),
      js_(jsc_context_new()),
      cancel_(g_cancellable_new()),
      mailbox_(Mailbox::Create(this)) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, "vornix",
                                                                         nullptr);
  message_handler_ = g_signal_connect(manager_, "script-message-with-reply-received::vornix",
                                      G_CALLBACK(OnMessage), this);
}

BridgeHost::~BridgeHost() {
  if (wait_source_ != 0) g_source_remove(wait_source_);
  g_cancellable_cancel(cancel_.get());
  mailbox_->Detach();
  g_signal_handler_disconnect(manager_, message_handler_);
  webkit_user_content_manager_unregister_script_message_handler(manager_, "vornix");
}

void BridgeHost::SetPageReady(bool ready) {
  page_ready_ = ready;
  if (ready) Pump();
}

gboolean BridgeHost::OnMessage(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self) {
  auto* host = static_cast<BridgeHost*>(self);
  // Navigation is confined to the app's pages, so the view's page is the
  // sender; anything else gets no bridge.
  const char* uri = webkit_web_view_get_uri(host->view_);
  if (uri == nullptr || !g_str_has_prefix(uri, kAppOrigin)) {
    webkit_script_message_reply_return_error_message(reply, "not allowed from this page");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply,
                                                     "malformed bridge message: not a string");
    return TRUE;
  }
  const uint64_t id = host->next_call_++;
  host->calls_.emplace(id, webkit_script_message_reply_ref(reply));
  // By length: a NUL in the text must not hide what follows it.
  g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string failure;
  try {
    host->HandleMessage(std::string_view(data != nullptr ? data : "", size), id);
    return TRUE;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }
  // Nothing may unwind into WebKit; the call is answered with the failure.
  host->Answer(id, false, "the bridge could not run the call: " + failure);
  return TRUE;
}

void BridgeHost::HandleMessage(std::string_view text, uint64_t call_id) {
  const auto answer_later = [box = mailbox_, call_id](Reply reply) {
    box->Post({false, std::move(reply.text), call_id, reply.ok});
  };
  BridgeMessage message;
  if (const Status st = DecodeBridgeMessage(text, &message); !st.ok()) {
    answer_later(Reply::Failure(st.message()));
    return;
  }
  if (message.op == BridgeMessage::Op::kInvoke) {
    invoke_(message.command, message.args, std::make_shared<CallSink>(mailbox_), answer_later);
    return;
  }
  PickerRequest request;
  request.title = std::move(message.title);
  request.directory = message.directory;
  request.multiple = message.multiple;
  OpenPicker(parent_, request, [answer_later](std::vector<std::string> chosen, bool multiple) {
    Json result = nullptr;
    if (multiple && !chosen.empty()) {
      result = Json(chosen);
    } else if (!chosen.empty()) {
      result = chosen.front();
    }
    answer_later(Reply::Result(WriteJson(result)));
  });
}

void BridgeHost::Receive(std::deque<Outgoing> items) {
  for (Outgoing& item : items) pending_.push_back(std::move(item));
  Pump();
}

// Answers go out at once unless events queued before them are still on
// their way to the page; events go out as one batch per call into the page,
// at most one call a frame.
void BridgeHost::Pump() {
  while (!in_flight_ && !pending_.empty()) {
    if (!pending_.front().is_event) {
      Outgoing item = std::move(pending_.front());
      pending_.pop_front();
      Answer(item.call_id, item.ok, item.text);
      continue;
    }
    if (!page_ready_) return;
    // At most one batch a frame: a call into the page costs about as much
    // for one event as for hundreds, and a clean emits one per folder.
    const auto now = std::chrono::steady_clock::now();
    if (now - last_batch_ < kBatchInterval) {
      if (wait_source_ == 0) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(kBatchInterval - (now - last_batch_));
        wait_source_ = g_timeout_add(static_cast<guint>(left.count()), OnWaited, this);
      }
      return;
    }
    last_batch_ = now;
    // One JSON array per batch, handed over as a string argument: no script
    // source to build or parse, and JSON.parse is the page's fastest reader.
    std::string batch = "[";
    while (!pending_.empty() && pending_.front().is_event) {
      if (batch.size() > 1) batch += ',';
      batch += pending_.front().text;
      pending_.pop_front();
    }
    batch += ']';
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    if (!g_utf8_validate(batch.data(), static_cast<gssize>(batch.size()), nullptr)) {
      GCharPtr valid(g_utf8_make_valid(batch.data(), static_cast<gssize>(batch.size())));
      batch = valid.get();
    }
    g_variant_dict_insert_value(&args, "batch", g_variant_new_string(batch.c_str()));
    in_flight_ = true;
    static constexpr char kDeliver[] = "window.__vornixDeliver(JSON.parse(batch));";
    webkit_web_view_call_async_javascript_function(view_, kDeliver, -1, g_variant_dict_end(&args),
                                                   nullptr, nullptr, cancel_.get(), OnDelivered,
                                                   this);
  }
}

void BridgeHost::OnDelivered(GObject* view, GAsyncResult* result, gpointer self) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // Cancelled only when the host is gone.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* host = static_cast<BridgeHost*>(self);
  // A batch that failed (the page went away meanwhile) is dropped.
  host->in_flight_ = false;
  host->Pump();
}

gboolean BridgeHost::OnWaited(gpointer self) {
  auto* host = static_cast<BridgeHost*>(self);
  host->wait_source_ = 0;
  host->Pump();
  return G_SOURCE_REMOVE;
}

void BridgeHost::Answer(uint64_t call_id, bool ok, const std::string& text) {
  auto it = calls_.find(call_id);
  if (it == calls_.end()) return;
  // Both kinds as one JSON text handed over by length: the error-message call
  // takes a C string and would cut an error text at a NUL.
  const std::string answer = ok ? "{\"ok\":" + text + "}" : "{\"error\":" + QuoteJson(text) + "}";
  g_autoptr(GBytes) bytes = g_bytes_new(answer.data(), answer.size());
  g_autoptr(JSCValue) value = jsc_value_new_string_from_bytes(js_.get(), bytes);
  webkit_script_message_reply_return_value(it->second.get(), value);
  calls_.erase(it);
}

}  // namespace vornix::shell
