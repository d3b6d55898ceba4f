#include "sandbox/batch_runner.h"

#include <malloc.h>
#include <quickjs.h>

#include <chrono>
#include <cstdlib>

#include "sandbox/driver_script.h"
#include "sandbox/failure_classification.h"
#include "sandbox/result_checks.h"
#include "sandbox/protocol.h"
#include "sandbox/utf8_repair.h"

namespace kelvora {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kLogLineUnits = 500;

// What the host functions and the allocator share during one batch.
struct BatchState {
  Clock::time_point deadline;
  bool memoryRefused = false;  // an allocation was refused for the memory limit
  std::vector<std::string> logs;
  JSValue stringFunction = JS_UNDEFINED;          // String, taken before the learner's code
  JSValue identityReplacer = JS_UNDEFINED;        // see logText
  JSValue internalErrorPrototype = JS_UNDEFINED;  // InternalError.prototype, likewise
};

// The interpreter's allocator, with the same accounting as QuickJS's own, plus a note of
// every refusal: an out-of-memory can surface as a null exception, and the note is how the
// worker still recognises it.
constexpr std::size_t kMallocOverhead = 8;

BatchState& stateOf(JSMallocState* s) { return *static_cast<BatchState*>(s->opaque); }

void* sandboxMalloc(JSMallocState* s, size_t size) {
  if (s->malloc_size + size > s->malloc_limit) {
    stateOf(s).memoryRefused = true;
    return nullptr;
  }
  void* p = std::malloc(size);
  if (!p) {
    stateOf(s).memoryRefused = true;
    return nullptr;
  }
  s->malloc_count++;
  s->malloc_size += malloc_usable_size(p) + kMallocOverhead;
  return p;
}

void sandboxFree(JSMallocState* s, void* p) {
  if (!p) return;
  s->malloc_count--;
  s->malloc_size -= malloc_usable_size(p) + kMallocOverhead;
  std::free(p);
}

void* sandboxRealloc(JSMallocState* s, void* p, size_t size) {
  if (!p) return size == 0 ? nullptr : sandboxMalloc(s, size);
  const std::size_t old = malloc_usable_size(p);
  if (size == 0) {
    s->malloc_count--;
    s->malloc_size -= old + kMallocOverhead;
    std::free(p);
    return nullptr;
  }
  if (s->malloc_size + size - old > s->malloc_limit) {
    stateOf(s).memoryRefused = true;
    return nullptr;
  }
  void* q = std::realloc(p, size);
  if (!q) {
    stateOf(s).memoryRefused = true;
    return nullptr;
  }
  s->malloc_size += malloc_usable_size(q);
  s->malloc_size -= old;
  return q;
}

size_t sandboxUsableSize(const void* p) { return malloc_usable_size(const_cast<void*>(p)); }

const JSMallocFunctions kAllocator = {sandboxMalloc, sandboxFree, sandboxRealloc, sandboxUsableSize};

int interruptAtDeadline(JSRuntime*, void* opaque) {
  return Clock::now() >= static_cast<BatchState*>(opaque)->deadline ? 1 : 0;
}

BatchState& stateOf(JSContext* ctx) {
  return *static_cast<BatchState*>(JS_GetRuntimeOpaque(JS_GetRuntime(ctx)));
}

// UTF-8 text of a JS string value, or nullopt when it cannot be converted.
std::optional<std::string> utf8Of(JSContext* ctx, JSValueConst v) {
  size_t length = 0;
  const char* s = JS_ToCStringLen(ctx, &length, v);
  if (!s) return std::nullopt;
  std::string text(s, length);
  JS_FreeCString(ctx, s);
  return text;
}

bool isInternalError(JSContext* ctx, JSValueConst e) {
  if (!JS_IsObject(e)) return false;
  // Engine errors (memory, stack, interruption) are InternalErrors; the prototype identifies
  // them without running anything the script could have redefined.
  JSValue prototype = JS_GetPrototype(ctx, e);
  const bool same = JS_VALUE_GET_PTR(prototype) == JS_VALUE_GET_PTR(stateOf(ctx).internalErrorPrototype);
  JS_FreeValue(ctx, prototype);
  return same;
}

// Takes the pending exception and leaves its text, "{name}: {message}" for an error.
std::string takeExceptionText(JSContext* ctx) {
  JSValue e = JS_GetException(ctx);
  std::string text;
  if (JS_IsNull(e) && stateOf(ctx).memoryRefused) {
    text = "InternalError: out of memory";
  } else if (JS_IsError(ctx, e)) {
    const auto property = [&](const char* name) {
      JSValue v = JS_GetPropertyStr(ctx, e, name);
      std::optional<std::string> s;
      if (JS_IsException(v)) {
        JS_FreeValue(ctx, JS_GetException(ctx));
      } else if (!JS_IsUndefined(v)) {
        s = utf8Of(ctx, v);
        if (!s) JS_FreeValue(ctx, JS_GetException(ctx));
      }
      JS_FreeValue(ctx, v);
      return s.value_or(std::string());
    };
    const std::string name = property("name");
    const std::string message = property("message");
    text = name.empty() ? message : message.empty() ? name : name + ": " + message;
  } else if (auto s = utf8Of(ctx, e)) {
    text = *s;
  } else {
    JS_FreeValue(ctx, JS_GetException(ctx));
    text = JS_IsNull(e) ? "null" : "exception illisible";
  }
  JS_FreeValue(ctx, e);
  return repairUtf8(text);
}

// Text of one log argument: a string as it is, anything else as its JSON text, or its plain
// text when it has none. Returns false with the exception pending when the script must stop.
bool logText(JSContext* ctx, JSValueConst v, std::string& out) {
  if (JS_IsString(v)) {
    auto s = utf8Of(ctx, v);
    if (!s) return false;
    out = std::move(*s);
    return true;
  }
  // A replacer that changes nothing, because calling a function checks the stack: without
  // one, JSON.stringify of a deeply nested list recurses in C past any stack limit.
  JSValue json = JS_JSONStringify(ctx, v, stateOf(ctx).identityReplacer, JS_UNDEFINED);
  if (JS_IsException(json)) {
    JSValue e = JS_GetException(ctx);
    if (isInternalError(ctx, e) || (JS_IsNull(e) && stateOf(ctx).memoryRefused)) {
      JS_Throw(ctx, e);  // memory, stack or time: not the log's business
      return false;
    }
    JS_FreeValue(ctx, e);  // a cyclic object, a throwing toJSON: fall back to plain text
  } else if (JS_IsString(json)) {
    auto s = utf8Of(ctx, json);
    JS_FreeValue(ctx, json);
    if (!s) return false;
    out = std::move(*s);
    return true;
  }
  JS_FreeValue(ctx, json);
  JSValue plain = JS_Call(ctx, stateOf(ctx).stringFunction, JS_UNDEFINED, 1, const_cast<JSValue*>(&v));
  if (JS_IsException(plain)) return false;
  auto s = utf8Of(ctx, plain);
  JS_FreeValue(ctx, plain);
  if (!s) return false;
  out = std::move(*s);
  return true;
}

// Appends `text` to `line` up to `limit` UTF-16 units, never splitting a character.
void appendCut(std::string& line, std::size_t& units, std::string_view text, std::size_t limit) {
  std::size_t i = 0;
  while (i < text.size() && units < limit) {
    const unsigned char c = text[i];
    const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    const std::size_t width = length == 4 ? 2 : 1;
    if (units + width > limit || i + length > text.size()) break;
    line.append(text.substr(i, length));
    units += width;
    i += length;
  }
}

// log(...): while the batch has fewer than 50 lines, one line of the arguments' texts joined
// by single spaces, cut to 500 characters.
JSValue hostLog(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  BatchState& state = stateOf(ctx);
  if (state.logs.size() >= kSandboxLimits.logs) return JS_UNDEFINED;
  std::string line;
  std::size_t units = 0;
  for (int i = 0; i < argc && units < kLogLineUnits; ++i) {
    std::string text;
    if (!logText(ctx, argv[i], text)) return JS_EXCEPTION;
    if (i > 0) appendCut(line, units, " ", kLogLineUnits);
    appendCut(line, units, text, kLogLineUnits);
  }
  state.logs.push_back(repairUtf8(line));
  return JS_UNDEFINED;
}

JSValue hostIdentity(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  return argc > 1 ? JS_DupValue(ctx, argv[1]) : JS_UNDEFINED;
}

JSValue hostMemoryExhausted(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  return JS_NewBool(ctx, stateOf(ctx).memoryRefused);
}

bool defineGlobalFunction(JSContext* ctx, JSValueConst global, const char* name, JSCFunction* fn,
                          int length) {
  JSValue f = JS_NewCFunction(ctx, fn, name, length);
  if (JS_IsException(f)) return false;
  return JS_SetPropertyStr(ctx, global, name, f) >= 0;  // takes f
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Owns the interpreter of one batch and frees everything it holds, in every case.
class Interpreter {
 public:
  explicit Interpreter(BatchState& state) : state_(state) {
    runtime_ = JS_NewRuntime2(&kAllocator, &state);
    if (!runtime_) return;
    JS_SetRuntimeOpaque(runtime_, &state);
    JS_SetMemoryLimit(runtime_, kSandboxLimits.memoryBytes);
    JS_SetMaxStackSize(runtime_, kSandboxLimits.stackBytes);
    JS_SetInterruptHandler(runtime_, interruptAtDeadline, &state);
    context_ = JS_NewContextRaw(runtime_);
    if (!context_) return;
    // Exactly these built-in sets: no Date (no clock), no Proxy, no Promise (no jobs).
    JS_AddIntrinsicBaseObjects(context_);
    JS_AddIntrinsicEval(context_);
    JS_AddIntrinsicStringNormalize(context_);
    JS_AddIntrinsicRegExp(context_);
    JS_AddIntrinsicJSON(context_);
    JS_AddIntrinsicMapSet(context_);
    JS_AddIntrinsicTypedArrays(context_);
  }

  ~Interpreter() {
    if (context_) {
      JS_FreeValue(context_, run_);
      JS_FreeValue(context_, state_.stringFunction);
      JS_FreeValue(context_, state_.identityReplacer);
      JS_FreeValue(context_, state_.internalErrorPrototype);
      JS_FreeContext(context_);
    }
    state_.stringFunction = JS_UNDEFINED;
    state_.identityReplacer = JS_UNDEFINED;
    state_.internalErrorPrototype = JS_UNDEFINED;
    if (runtime_) JS_FreeRuntime(runtime_);
  }

  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  JSContext* context() const { return context_; }
  JSValue& run() { return run_; }

 private:
  BatchState& state_;
  JSRuntime* runtime_ = nullptr;
  JSContext* context_ = nullptr;
  JSValue run_ = JS_UNDEFINED;
};

// Evaluates a script in strict mode; on failure leaves the exception pending.
bool evaluate(JSContext* ctx, const std::string& source, const char* fileName) {
  JSValue v =
      JS_Eval(ctx, source.c_str(), source.size(), fileName, JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT);
  const bool ok = !JS_IsException(v);
  JS_FreeValue(ctx, v);
  return ok;
}

SandboxBatchResult classified(JSContext* ctx) {
  const SandboxFailure failure = classifyInterpreterFailure(takeExceptionText(ctx));
  return failedBatch(failure.kind, failure.message);
}

SandboxBatchResult driverFailure(JSContext* ctx) {
  return failedBatch("internal", "Pilote du bac à sable : " + nlohmann::json(takeExceptionText(ctx)).dump());
}

// Steps from the interpreter's creation to the returned text; the interpreter is freed by
// the caller's scope whatever happens here.
SandboxBatchResult runInInterpreter(Interpreter& interpreter, BatchState& state, const std::string& code,
                                    const std::string& itemsText, std::size_t itemCount) {
  JSContext* ctx = interpreter.context();
  if (!ctx) return failedBatch("internal", "Interpréteur indisponible.");

  JSValue global = JS_GetGlobalObject(ctx);
  const bool hostReady = defineGlobalFunction(ctx, global, "log", hostLog, 0) &&
                         defineGlobalFunction(ctx, global, "__memoireEpuisee", hostMemoryExhausted, 0);
  if (hostReady) {
    state.stringFunction = JS_GetPropertyStr(ctx, global, "String");
    state.identityReplacer = JS_NewCFunction(ctx, hostIdentity, "", 2);
    JSValue internalError = JS_GetPropertyStr(ctx, global, "InternalError");
    state.internalErrorPrototype = JS_GetPropertyStr(ctx, internalError, "prototype");
    JS_FreeValue(ctx, internalError);
  }
  if (!hostReady || !evaluate(ctx, driverScript(), "pilote.js")) {
    JS_FreeValue(ctx, global);
    return driverFailure(ctx);
  }
  // The entry is taken now: the learner's code may redefine the global name, not the call.
  interpreter.run() = JS_GetPropertyStr(ctx, global, "__run");
  JS_FreeValue(ctx, global);
  if (!JS_IsFunction(ctx, interpreter.run())) return driverFailure(ctx);

  if (!evaluate(ctx, code, "transformation.js")) return classified(ctx);

  JSValue argument = JS_NewStringLen(ctx, itemsText.data(), itemsText.size());
  if (JS_IsException(argument)) return classified(ctx);
  JSValue returned = JS_Call(ctx, interpreter.run(), JS_UNDEFINED, 1, &argument);
  JS_FreeValue(ctx, argument);
  if (JS_IsException(returned)) return classified(ctx);
  std::string text;
  if (JS_IsString(returned)) {
    auto s = utf8Of(ctx, returned);
    if (!s) {
      JS_FreeValue(ctx, returned);
      return classified(ctx);
    }
    text = std::move(*s);
  }
  JS_FreeValue(ctx, returned);

  SandboxBatchResult result;
  checkResults(text, itemCount, result);
  return result;
}

}  // namespace

SandboxBatchResult runSandboxBatch(std::string_view code, const nlohmann::json& items) {
  if (code.size() > kSandboxLimits.codeBytes) return failedBatch("limit", "Code trop long (maximum 64 Ko).");
  const std::string itemsText = items.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (utf16Length(itemsText) > kSandboxLimits.inputBytes)
    return failedBatch("limit", "Données d’entrée trop volumineuses pour un lot.");
  const std::size_t itemCount = items.is_array() ? items.size() : 0;

  const Clock::time_point start = Clock::now();
  BatchState state;
  state.deadline = start + std::chrono::milliseconds(kSandboxLimits.cpuMs);
  SandboxBatchResult result;
  {
    Interpreter interpreter(state);
    result = runInInterpreter(interpreter, state, std::string(code), itemsText, itemCount);
  }
  if (result.ok) result.logs = std::move(state.logs);
  result.durationMs = millisecondsSince(start);
  return result;
}

}  // namespace kelvora
