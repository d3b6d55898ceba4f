// pilote.js: evaluated by kelvora-sandbox before the learner's code; see driver_script.cpp.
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
  const isArray = Array.isArray;
  const numberValueOf = Number.prototype.valueOf;
  const stringValueOf = String.prototype.valueOf;
  const booleanValueOf = Boolean.prototype.valueOf;
  const TypeErrorClass = TypeError;
  const internalErrorPrototype = InternalError.prototype;
  const rangeErrorPrototype = RangeError.prototype;
  const memoryExhausted = global.__memoireEpuisee;
  delete global.__memoireEpuisee;
  delete Math.random;

  const allowedGlobals = [
    'Object', 'Function', 'Error', 'EvalError', 'RangeError', 'ReferenceError', 'SyntaxError',
    'TypeError', 'URIError', 'InternalError', 'AggregateError', 'Array', 'parseInt', 'parseFloat',
    'isNaN', 'isFinite', 'decodeURI', 'decodeURIComponent', 'encodeURI', 'encodeURIComponent',
    'escape', 'unescape', 'Infinity', 'NaN', 'undefined', 'Number', 'Boolean', 'String', 'Math',
    'Reflect', 'Symbol', 'eval', 'globalThis', 'RegExp', 'JSON', 'Map', 'Set', 'WeakMap',
    'WeakSet', 'ArrayBuffer', 'SharedArrayBuffer', 'Uint8ClampedArray', 'Int8Array', 'Uint8Array',
    'Int16Array', 'Uint16Array', 'Int32Array', 'Uint32Array', 'Float32Array', 'Float64Array',
    'DataView', 'Atomics', 'log'];
  const globalNames = ownKeys(global);
  for (let i = 0; i < globalNames.length; i++) {
    const name = globalNames[i];
    if (typeof name === 'string' && allowedGlobals.indexOf(name) >= 0) continue;
    if (!delete global[name]) throw new TypeErrorClass('global ' + StringOf(name) + ' non retirable');
  }

  // Without recursion, so that the depth of a value is limited by the reader alone. The list
  // of pending values is written by index: the script may have replaced push and pop.
  function deepFreeze(root) {
    if (root === null || typeof root !== 'object' || isFrozen(root)) return root;
    const pending = [root];
    let count = 1;
    while (count > 0) {
      const v = pending[--count];
      if (v !== null && typeof v === 'object' && !isFrozen(v)) {
        freeze(v);
        const keys = ownKeys(v);
        for (let i = 0; i < keys.length; i++) pending[count++] = v[keys[i]];
      }
    }
    return root;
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

  // Number, String and Boolean objects become their primitive value, read from the object
  // itself rather than through valueOf, which the script may have replaced: JSON.stringify
  // would otherwise write a boxed NaN as a bare NaN and spoil the whole batch's text.
  function unboxed(v) {
    if (v === null || typeof v !== 'object' || isArray(v)) return v;
    const readers = [numberValueOf, stringValueOf, booleanValueOf];
    for (let i = 0; i < readers.length; i++) {
      try {
        return apply(readers[i], v, []);
      } catch (e) {
        if (isResourceError(e)) throw e;
      }
    }
    return v;
  }

  function replacer(key, v) {
    const primitive = unboxed(v);
    return typeof primitive === 'number' && !isFiniteNumber(primitive) ? '__nonfini__' : primitive;
  }

  global.__run = function (json) {
    if (typeof transform !== 'function')
      throw new TypeErrorClass('le code doit définir une fonction transform(value, row)');
    const items = parse(json);
    const count = items.length;
    const parts = [];
    for (let i = 0; i < count; i++) {
      const item = items[i];
      let record;
      if (item === null || typeof item !== 'object') {
        parts[i] = stringify([null, 'élément du lot illisible']);
        continue;
      }
      const value = deepFreeze(item.value);
      const row = deepFreeze(item.row);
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
