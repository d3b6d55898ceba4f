#include "sandbox/driver_script.h"

namespace kelvora {

// Everything the driver relies on is taken before the learner's code runs, so replacing
// JSON, Object.freeze, Array.prototype.join and the like in that code cannot change how
// items are handed over or how results come back. Each item's record is turned into text on
// its own, so a result that cannot be written (a cyclic object) fails that item only.
// Resource errors (memory, stack, interruption) are rethrown: they end the whole batch.
const std::string& driverScript() {
  static const std::string source = R"JS(
(function (global) {
  'use strict';
  const freeze = Object.freeze;
  const isFrozen = Object.isFrozen;
  const ownKeys = Reflect.ownKeys;
  const apply = Reflect.apply;
  const getPrototypeOf = Object.getPrototypeOf;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const join = Array.prototype.join;
  const objectToString = Object.prototype.toString;
  const toLowerCase = String.prototype.toLowerCase;
  const indexOf = String.prototype.indexOf;
  const StringOf = String;
  const isFiniteNumber = Number.isFinite;
  const TypeErrorClass = TypeError;
  const internalErrorPrototype = InternalError.prototype;
  const rangeErrorPrototype = RangeError.prototype;
  const memoryExhausted = global.__memoireEpuisee;
  delete global.__memoireEpuisee;
  delete Math.random;

  function deepFreeze(v) {
    if (v !== null && typeof v === 'object' && !isFrozen(v)) {
      freeze(v);
      const keys = ownKeys(v);
      for (let i = 0; i < keys.length; i++) deepFreeze(v[keys[i]]);
    }
    return v;
  }

  // Memory exhaustion, stack overflow and interruption must end the batch, whatever
  // the script catches. Out of memory may even surface as a null exception.
  function isResourceError(e) {
    if (e === null) return memoryExhausted();
    if (typeof e !== 'object') return false;
    const prototype = getPrototypeOf(e);
    if (prototype === internalErrorPrototype) return true;
    if (prototype !== rangeErrorPrototype) return false;
    const message = e.message;
    return typeof message === 'string' && apply(indexOf, apply(toLowerCase, message, []), ['stack']) >= 0;
  }

  function messageOf(e) {
    try {
      if (e !== null && typeof e === 'object' && apply(objectToString, e, []) === '[object Error]') {
        const message = e.message;
        return typeof message === 'string' ? message : StringOf(message);
      }
      return StringOf(e);
    } catch (failure) {
      if (isResourceError(failure)) throw failure;
      return 'erreur illisible';
    }
  }

  function replacer(key, v) {
    return typeof v === 'number' && !isFiniteNumber(v) ? '__nonfini__' : v;
  }

  global.__run = function (json) {
    if (typeof transform !== 'function')
      throw new TypeErrorClass('le code doit définir une fonction transform(value, row)');
    const items = parse(json);
    const count = items.length;
    const parts = [];
    for (let i = 0; i < count; i++) {
      const item = items[i];
      const value = deepFreeze(item.value);
      const row = deepFreeze(item.row);
      let record;
      try {
        const result = transform(value, row);
        record = result === undefined ? ['__undefined__'] : [result];
      } catch (e) {
        if (isResourceError(e)) throw e;
        record = [null, messageOf(e)];
      }
      let text;
      try {
        text = stringify(record, replacer);
      } catch (e) {
        if (isResourceError(e)) throw e;
        text = stringify([null, messageOf(e)]);
      }
      parts[i] = text;
    }
    return '[' + apply(join, parts, [',']) + ']';
  };
})(globalThis);
)JS";
  return source;
}

}  // namespace kelvora
