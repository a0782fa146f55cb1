#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <objbase.h>

#include <utility>

namespace murbo::win {

// One owner per handle. `Close` is the function that frees it; the empty value
// is nullptr for every handle type used here.
template <class Handle, auto Close>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  ~UniqueHandle() { reset(); }

  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }

  void reset(Handle handle = nullptr) {
    if (handle_) Close(handle_);
    handle_ = handle;
  }
  Handle get() const { return handle_; }
  Handle release() { return std::exchange(handle_, nullptr); }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  Handle handle_ = nullptr;
};

namespace detail {
inline void destroy_icon(HICON icon) { ::DestroyIcon(icon); }
inline void delete_gdi_object(HGDIOBJ object) { ::DeleteObject(object); }
inline void free_library(HMODULE module) { ::FreeLibrary(module); }
inline void destroy_window(HWND window) { ::DestroyWindow(window); }
inline void free_local(wchar_t* text) { ::LocalFree(text); }
inline void close_handle(HANDLE handle) { ::CloseHandle(handle); }
}  // namespace detail

using UniqueIcon = UniqueHandle<HICON, detail::destroy_icon>;
using UniqueBitmap = UniqueHandle<HBITMAP, detail::delete_gdi_object>;
using UniqueBrush = UniqueHandle<HBRUSH, detail::delete_gdi_object>;
using UniqueModule = UniqueHandle<HMODULE, detail::free_library>;
using UniqueWindow = UniqueHandle<HWND, detail::destroy_window>;
using LocalText = UniqueHandle<wchar_t*, detail::free_local>;
// A kernel object whose empty value is nullptr (a token, an event; not a
// file, whose failure value is INVALID_HANDLE_VALUE).
using UniqueKernelObject = UniqueHandle<HANDLE, detail::close_handle>;

// A window's device context (the screen's for no window), released to it.
class WindowDc {
 public:
  explicit WindowDc(HWND window = nullptr) : window_(window), dc_(::GetDC(window)) {}
  ~WindowDc() {
    if (dc_) ::ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// COM on this thread for the lifetime of the object (the web view and the
// taskbar object need a single-threaded apartment).
class ComApartment {
 public:
  ComApartment() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

// A function that may be missing from older systems' DLLs, looked up at run
// time. The module is one that every process already has loaded.
template <class Function>
Function system_function(const wchar_t* module, const char* name) {
  HMODULE handle = ::GetModuleHandleW(module);
  if (!handle) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(handle, name)));
}

}  // namespace murbo::win
