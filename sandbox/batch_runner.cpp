#include "sandbox/batch_runner.h"

#include <malloc.h>
#include <quickjs.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "sandbox/batch_input.h"
#include "sandbox/driver_script.h"
#include "sandbox/failure_classification.h"
#include "sandbox/owned_value.h"
#include "sandbox/protocol.h"
#include "sandbox/result_checks.h"
#include "sandbox/utf8_repair.h"

namespace kelvora {

namespace {

// The name the learner's code is evaluated under, which its errors carry.
constexpr const char* kLearnerFile = "transformation.js";

using Clock = std::chrono::steady_clock;

constexpr std::size_t kLogLineUnits = 500;

// Once an allocation has been refused, the interpreter's out-of-memory paths are no longer
// trusted (this version has memory-safety faults on them): the batch is stopped at the
// interrupt handler's next check, answered as a memory failure, and the worker ends. Until
// that check, allocations may dip into this reserve beyond the limit, so that raising the
// error and the few instructions left run on real memory instead of on more failing paths.
constexpr std::size_t kReserveAfterRefusalBytes = std::size_t(8) << 20;

// Set by the allocator on the first refusal of the batch under way; read by the worker's
// crash handler, hence an atomic.
std::atomic<bool> memoryRefused{false};

// What the host functions share during one batch.
struct BatchState {
  Clock::time_point deadline;
  std::vector<std::string> logs;
  OwnedValue stringFunction;          // String, taken before the learner's code
  OwnedValue identityReplacer;        // see logText
  OwnedValue internalErrorPrototype;  // InternalError.prototype, likewise
};

bool refused() { return memoryRefused.load(std::memory_order_relaxed); }

// The interpreter's allocator, with the same accounting as QuickJS's own, plus a note of
// every refusal: an out-of-memory can surface as a null exception, and the note is how the
// worker still recognises it.
constexpr std::size_t kMallocOverhead = 8;

#ifdef _WIN32
std::size_t malloc_usable_size(void* p) { return _msize(p); }
#endif

void noteRefusal() { memoryRefused.store(true, std::memory_order_relaxed); }

std::size_t allowedBytes(const JSMallocState* s) {
  return s->malloc_limit + (refused() ? kReserveAfterRefusalBytes : 0);
}

void* sandboxMalloc(JSMallocState* s, size_t size) {
  if (s->malloc_size + size > allowedBytes(s)) {
    noteRefusal();
    return nullptr;
  }
  void* p = std::malloc(size);
  if (!p) {
    noteRefusal();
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
  if (s->malloc_size + size - old > allowedBytes(s)) {
    noteRefusal();
    return nullptr;
  }
  void* q = std::realloc(p, size);
  if (!q) {
    noteRefusal();
    return nullptr;
  }
  s->malloc_size += malloc_usable_size(q);
  s->malloc_size -= old;
  return q;
}

size_t sandboxUsableSize(const void* p) { return malloc_usable_size(const_cast<void*>(p)); }

const JSMallocFunctions kAllocator = {sandboxMalloc, sandboxFree, sandboxRealloc, sandboxUsableSize};

// Stops the script (uncatchably) at the deadline, or as soon as an allocation was refused.
int interruptAtDeadline(JSRuntime*, void* opaque) {
  return refused() || Clock::now() >= static_cast<BatchState*>(opaque)->deadline ? 1 : 0;
}

BatchState& stateOf(JSContext* ctx) {
  return *static_cast<BatchState*>(JS_GetRuntimeOpaque(JS_GetRuntime(ctx)));
}

void discardException(JSContext* ctx) { OwnedValue(ctx, JS_GetException(ctx)); }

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
  const OwnedValue prototype(ctx, JS_GetPrototype(ctx, e));
  return JS_VALUE_GET_PTR(prototype.get()) == JS_VALUE_GET_PTR(stateOf(ctx).internalErrorPrototype.get());
}

// Text of one property of an error, empty when it is missing or cannot be read.
std::string errorProperty(JSContext* ctx, JSValueConst e, const char* name) {
  const OwnedValue v(ctx, JS_GetPropertyStr(ctx, e, name));
  if (JS_IsException(v.get())) {
    discardException(ctx);
    return {};
  }
  if (JS_IsUndefined(v.get())) return {};
  std::optional<std::string> s = utf8Of(ctx, v.get());
  if (!s) discardException(ctx);
  return s.value_or(std::string());
}

// Takes the pending exception and leaves its text, "{name}: {message}" for an error.
// `line`, when given, receives the line of the learner's code a syntax error was found on.
std::string takeExceptionText(JSContext* ctx, std::optional<int>* line = nullptr) {
  const OwnedValue e(ctx, JS_GetException(ctx));
  std::string text;
  if (JS_IsNull(e.get()) && refused()) {
    text = "InternalError: out of memory";
  } else if (JS_IsError(ctx, e.get())) {
    const std::string name = errorProperty(ctx, e.get(), "name");
    const std::string message = errorProperty(ctx, e.get(), "message");
    text = name.empty() ? message : message.empty() ? name : name + ": " + message;
    if (line && name == "SyntaxError" && errorProperty(ctx, e.get(), "fileName") == kLearnerFile) {
      const int n = std::atoi(errorProperty(ctx, e.get(), "lineNumber").c_str());
      if (n > 0) *line = n;
    }
  } else if (auto s = utf8Of(ctx, e.get())) {
    text = *s;
  } else {
    discardException(ctx);
    text = JS_IsNull(e.get()) ? "null" : "exception illisible";
  }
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
  const OwnedValue json(ctx, JS_JSONStringify(ctx, v, stateOf(ctx).identityReplacer.get(), JS_UNDEFINED));
  if (JS_IsException(json.get())) {
    OwnedValue e(ctx, JS_GetException(ctx));
    if (isInternalError(ctx, e.get()) || (JS_IsNull(e.get()) && refused())) {
      JS_Throw(ctx, e.release());  // memory, stack or time: not the log's business
      return false;
    }
    // A cyclic object, a throwing toJSON: fall back to plain text.
  } else if (JS_IsString(json.get())) {
    auto s = utf8Of(ctx, json.get());
    if (!s) return false;
    out = std::move(*s);
    return true;
  }
  const OwnedValue plain(
      ctx, JS_Call(ctx, stateOf(ctx).stringFunction.get(), JS_UNDEFINED, 1, const_cast<JSValue*>(&v)));
  if (JS_IsException(plain.get())) return false;
  auto s = utf8Of(ctx, plain.get());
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
  return JS_NewBool(ctx, refused());
}

bool defineGlobalFunction(JSContext* ctx, JSValueConst global, const char* name, JSCFunction* fn,
                          int length) {
  OwnedValue f(ctx, JS_NewCFunction(ctx, fn, name, length));
  if (JS_IsException(f.get())) return false;
  return JS_SetPropertyStr(ctx, global, name, f.release()) >= 0;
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
    // The values must go before the context that holds their memory.
    run_.reset();
    state_.stringFunction.reset();
    state_.identityReplacer.reset();
    state_.internalErrorPrototype.reset();
    if (context_) JS_FreeContext(context_);
    if (runtime_) JS_FreeRuntime(runtime_);
  }

  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  JSContext* context() const { return context_; }
  OwnedValue& run() { return run_; }

 private:
  BatchState& state_;
  JSRuntime* runtime_ = nullptr;
  JSContext* context_ = nullptr;
  OwnedValue run_;
};

// Evaluates a script in strict mode; on failure leaves the exception pending.
bool evaluate(JSContext* ctx, const std::string& source, const char* fileName) {
  const OwnedValue v(
      ctx, JS_Eval(ctx, source.c_str(), source.size(), fileName, JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT));
  return !JS_IsException(v.get());
}

SandboxBatchResult classified(JSContext* ctx) {
  std::optional<int> line;
  const std::string text = takeExceptionText(ctx, &line);
  const SandboxFailure failure = classifyInterpreterFailure(text, line);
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

  const OwnedValue global(ctx, JS_GetGlobalObject(ctx));
  const bool hostReady = defineGlobalFunction(ctx, global.get(), "log", hostLog, 0) &&
                         defineGlobalFunction(ctx, global.get(), "__memoireEpuisee", hostMemoryExhausted, 0);
  if (hostReady) {
    state.stringFunction = OwnedValue(ctx, JS_GetPropertyStr(ctx, global.get(), "String"));
    state.identityReplacer = OwnedValue(ctx, JS_NewCFunction(ctx, hostIdentity, "", 2));
    const OwnedValue internalError(ctx, JS_GetPropertyStr(ctx, global.get(), "InternalError"));
    state.internalErrorPrototype = OwnedValue(ctx, JS_GetPropertyStr(ctx, internalError.get(), "prototype"));
  }
  if (!hostReady || !evaluate(ctx, driverScript(), "pilote.js")) return driverFailure(ctx);
  // The entry is taken now: the learner's code may redefine the global name, not the call.
  interpreter.run() = OwnedValue(ctx, JS_GetPropertyStr(ctx, global.get(), "__run"));
  if (!JS_IsFunction(ctx, interpreter.run().get())) return driverFailure(ctx);

  if (!evaluate(ctx, code, kLearnerFile)) return classified(ctx);

  OwnedValue argument(ctx, JS_NewStringLen(ctx, itemsText.data(), itemsText.size()));
  if (JS_IsException(argument.get())) return classified(ctx);
  JSValue argumentValue = argument.get();
  const OwnedValue returned(ctx, JS_Call(ctx, interpreter.run().get(), JS_UNDEFINED, 1, &argumentValue));
  argument.reset();
  if (JS_IsException(returned.get())) return classified(ctx);
  std::string text;
  if (JS_IsString(returned.get())) {
    auto s = utf8Of(ctx, returned.get());
    if (!s) return classified(ctx);
    text = std::move(*s);
  }

  SandboxBatchResult result;
  checkResults(text, itemCount, result);
  return result;
}

}  // namespace

bool sandboxMemoryRefused() { return refused(); }

SandboxBatchResult runSandboxBatch(std::string_view code, const nlohmann::json& items) {
  std::variant<BatchInput, SandboxFailure> prepared = prepareBatchInput(code, items);
  if (auto* failure = std::get_if<SandboxFailure>(&prepared))
    return failedBatch(failure->kind, failure->message);
  const BatchInput& input = std::get<BatchInput>(prepared);

  memoryRefused.store(false, std::memory_order_relaxed);
  const Clock::time_point start = Clock::now();
  BatchState state;
  state.deadline = start + std::chrono::milliseconds(kSandboxLimits.cpuMs);
  SandboxBatchResult result;
  {
    Interpreter interpreter(state);
    result = runInInterpreter(interpreter, state, std::string(code), input.itemsText, input.itemCount);
  }
  if (refused()) {
    // Whatever the script caught or returned, the batch met the memory limit.
    const SandboxFailure memory = classifyInterpreterFailure("out of memory");
    result = failedBatch(memory.kind, memory.message);
  }
  if (result.ok) result.logs = std::move(state.logs);
  result.durationMs = millisecondsSince(start);
  return result;
}

}  // namespace kelvora
