#pragma once

#include <unknwn.h>
#include <windows.h>

#include <type_traits>
#include <utility>

namespace murbo::win {

// Owns one reference to a COM object. Move-only on purpose: a copy would
// hide an AddRef, and every reference here should be visible in the code.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ~ComPtr() { reset(); }

  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  // From a pointer to a derived class (one of our objects to its interface).
  template <class U>
  requires std::is_convertible_v<U*, T*> ComPtr(ComPtr<U>&& other)
  noexcept : ptr_(other.detach()) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      ptr_ = std::exchange(other.ptr_, nullptr);
    }
    return *this;
  }

  // Takes over a reference the caller already holds (an out-parameter, a new object).
  static ComPtr adopt(T* raw) {
    ComPtr result;
    result.ptr_ = raw;
    return result;
  }
  // Adds a reference of its own (an argument handed to a callback).
  static ComPtr retain(T* raw) {
    if (raw) raw->AddRef();
    return adopt(raw);
  }

  void reset() {
    if (ptr_) std::exchange(ptr_, nullptr)->Release();
  }
  // For out-parameters: releases what is held, then gives the slot.
  T** put() {
    reset();
    return &ptr_;
  }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  T* detach() { return std::exchange(ptr_, nullptr); }

  ComPtr clone() const { return retain(ptr_); }

  // QueryInterface with the caller's IID; empty when the object lacks it.
  template <class U>
  ComPtr<U> query(const IID& iid) const {
    ComPtr<U> result;
    if (ptr_) {
      void* raw = nullptr;
      if (SUCCEEDED(ptr_->QueryInterface(iid, &raw)))
        result = ComPtr<U>::adopt(static_cast<U*>(raw));
    }
    return result;
  }

 private:
  T* ptr_ = nullptr;
};

}  // namespace murbo::win
