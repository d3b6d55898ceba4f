// One reference to a QuickJS value, released when its holder goes: every value the worker
// takes from the interpreter is held this way, so that no early return leaks one.
#pragma once

#include <quickjs.h>

#include <utility>

namespace kelvora {

class OwnedValue {
 public:
  OwnedValue() = default;
  OwnedValue(JSContext* ctx, JSValue value) : ctx_(ctx), value_(value) {}
  ~OwnedValue() { reset(); }

  OwnedValue(OwnedValue&& other) noexcept : ctx_(other.ctx_), value_(other.release()) {}
  OwnedValue& operator=(OwnedValue&& other) noexcept {
    if (this != &other) {
      reset();
      ctx_ = other.ctx_;
      value_ = other.release();
    }
    return *this;
  }
  OwnedValue(const OwnedValue&) = delete;
  OwnedValue& operator=(const OwnedValue&) = delete;

  JSValueConst get() const { return value_; }
  // Hands the reference over to a call that takes it (JS_Throw, JS_SetPropertyStr...).
  JSValue release() { return std::exchange(value_, JS_UNDEFINED); }
  void reset() {
    if (ctx_) JS_FreeValue(ctx_, release());
  }

 private:
  JSContext* ctx_ = nullptr;
  JSValue value_ = JS_UNDEFINED;
};

}  // namespace kelvora
