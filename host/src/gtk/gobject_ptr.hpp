#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace murbo::gtk {

// Owning handles for GLib objects, so every reference taken is dropped on
// every path, early returns and exceptions included.

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" return).
template <typename T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// Takes a new reference of its own (for "transfer none" values that must outlive the call).
template <typename T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Collects a GError out-parameter: `Error e; f(..., e.out()); if (e) ...`.
class Error {
 public:
  GError** out() { return &raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  const char* message() const { return raw_ ? raw_->message : ""; }
  ~Error() {
    if (raw_) g_error_free(raw_);
  }
  Error() = default;
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;

 private:
  GError* raw_ = nullptr;
};

}  // namespace murbo::gtk
