// pilote.js: evaluated by kelvora-sandbox before the learner's code; see driver_script.cpp.
(function (global) {
  'use strict';
  const MESSAGE_UNITS = @MESSAGE_UNITS@;
  const NESTING_LIMIT = @NESTING_LIMIT@;
  const tooDeep = 'résultat trop imbriqué (plus de ' + NESTING_LIMIT + ' niveaux de listes ou d’objets)';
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
  const slice = String.prototype.slice;
  const keysOf = Object.keys;
  const SetClass = Set;
  const setAdd = Set.prototype.add;
  const setHas = Set.prototype.has;
  const setDelete = Set.prototype.delete;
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

  // Whether a result holds lists or objects nested deeper than NESTING_LIMIT levels, walked
  // depth first without recursion, over what JSON.stringify would write (array elements,
  // own enumerable keys), in linear time: the writer's own cycle check costs the square of the
  // depth. A cycle is left for the writer to report.
  function nestedTooDeep(root) {
    if (root === null || typeof root !== 'object') return false;
    const path = new SetClass();
    const values = [root];
    const keys = [isArray(root) ? null : keysOf(root)];
    const next = [0];
    apply(setAdd, path, [root]);
    let depth = 1;
    while (depth > 0) {
      const top = depth - 1;
      const v = values[top];
      const k = keys[top];
      const n = k === null ? v.length : k.length;
      if (next[top] >= n) {
        apply(setDelete, path, [v]);
        depth--;
        continue;
      }
      const child = k === null ? v[next[top]++] : v[k[next[top]++]];
      if (child === null || typeof child !== 'object') continue;
      if (apply(setHas, path, [child])) return false;
      if (depth >= NESTING_LIMIT) return true;
      values[depth] = child;
      keys[depth] = isArray(child) ? null : keysOf(child);
      next[depth] = 0;
      apply(setAdd, path, [child]);
      depth++;
    }
    return false;
  }

  // A stack overflow raised by the interpreter itself (not a script's own error of that name).
  function isStackOverflow(e) {
    return e !== null && typeof e === 'object' && getPrototypeOf(e) === internalErrorPrototype &&
           e.message === 'stack overflow' && !memoryExhausted();
  }

  // The message, cut a little beyond the longest text shown (the worker cuts it again, with
  // an ellipsis): a script may throw a text of any length.
  function messageOf(e) {
    try {
      let message;
      if (e !== null && typeof e === 'object' && apply(objectToString, e, []) === '[object Error]') {
        message = e.message;
        if (typeof message !== 'string') message = StringOf(message);
      } else {
        message = StringOf(e);
      }
      return message.length > MESSAGE_UNITS ? apply(slice, message, [0, MESSAGE_UNITS]) : message;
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
      // The result is written by recursion, one level of the stack per level of lists or
      // objects: a result nested too deep is that item's error (the stack's own limit only
      // answers for what the walk cannot see, such as a toJSON method's result).
      let text;
      try {
        text = nestedTooDeep(record[0]) ? stringify([null, tooDeep]) : stringify(record, replacer);
      } catch (e) {
        if (isStackOverflow(e)) {
          text = stringify([null, tooDeep]);
        } else {
          if (isResourceError(e)) throw e;
          text = stringify([null, messageOf(e)]);
        }
      }
      parts[i] = text;
    }
    return '[' + apply(join, parts, [',']) + ']';
  };
})(globalThis);
