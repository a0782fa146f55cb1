#pragma once

#include <atomic>
#include <functional>
#include <type_traits>
#include <utility>

#include "win/com_ptr.hpp"
#include "win/webview2/webview2_api.hpp"

namespace murbo::win {

// IUnknown for an object of ours that implements interface I (a single
// inheritance chain). Thread-safe reference count; deletes itself at zero.
// `answers` names the base interfaces of the chain it also answers to.
// `Base` is I itself or a class between I and the object (a test double's
// defaults for the methods it does not play).
template <class I, class Base = I>
class ComObject : public Base {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_of<I>()) || answers(iid)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;
  virtual bool answers(const IID&) const { return false; }

 private:
  std::atomic<ULONG> count_{1};
};

// Creates a ComObject-derived T with its first reference owned by the result.
template <class T, class... A>
ComPtr<T> make_com(A&&... args) {
  return ComPtr<T>::adopt(new T(std::forward<A>(args)...));
}

namespace detail {
template <class M>
struct InvokeSignature;
template <class C, class... Args>
struct InvokeSignature<HRESULT (STDMETHODCALLTYPE C::*)(Args...)> {
  using Function = std::function<HRESULT(Args...)>;
  template <class I>
  class Handler final : public ComObject<I> {
   public:
    explicit Handler(Function fn) : fn_(std::move(fn)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

   private:
    Function fn_;
  };
};
}  // namespace detail

// A completion or event handler of interface I (anything with one Invoke)
// that calls `fn` with Invoke's arguments.
template <class I, class F>
ComPtr<I> make_handler(F&& fn) {
  using Sig = detail::InvokeSignature<decltype(&I::Invoke)>;
  using H = typename Sig::template Handler<I>;
  return ComPtr<I>::adopt(new H(typename Sig::Function(std::forward<F>(fn))));
}

}  // namespace murbo::win
