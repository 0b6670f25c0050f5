// What both bridge scripts do with a call's argument record on its way to the
// shell: its JSON text as pieces whose concatenation is exactly
// JSON.stringify(args), taken from the record's members without ever making
// the whole text, and those pieces cut into parts for a record too long to
// go in one. The build puts this text in front of each bridge script, both
// inside one function, so it leaves no global behind and takes what it uses
// before any page script has run.
//
// A page may replace any builtin, prototype method or getter once it runs,
// and a framed site runs in the same frame's world too. So everything the
// bridge calls is taken here, once, and called through these copies only:
// never a method looked up on a value at call time, no `await` and no
// `.then` of a value the page can reach, no array the page's setters can
// see. Whatever the page hands in is checked for its type before use.
/* exported PART_UNITS, textOfPieces, recordOf, unitsOf, wholeOf, eachPart, oneAfterAnother,
            apply, uncurry, list, whenSettled, PromiseOf, TypeErrorOf, StringOf, ownValue */
'use strict';

const apply = Reflect.apply;
// A method as a plain function of its receiver: calling it looks nothing up.
const uncurry = (method) => (self, ...rest) => apply(method, self, rest);

const PromiseOf = Promise;
const promiseThen = Promise.prototype.then;
const TypeErrorOf = TypeError;
const StringOf = String;
const defineProperty = Object.defineProperty;
const setPrototypeOf = Object.setPrototypeOf;
const hasOwn = uncurry(Object.prototype.hasOwnProperty);
const keysOf = Object.keys;
const prototypeOf = Object.getPrototypeOf;
const isArray = Array.isArray;
const freeze = Object.freeze;
const objectPrototype = Object.prototype;
const smaller = Math.min;
const stringify = JSON.stringify;
const sliceOf = uncurry(String.prototype.slice);
const unitAt = uncurry(String.prototype.charCodeAt);
const joinOf = uncurry(Array.prototype.join);
const spliceOf = uncurry(Array.prototype.splice);
// What JSON.stringify escapes in a string (a pair, too, where it stays).
// eslint-disable-next-line no-control-regex
const escapes = /["\\\u0000-\u001f\ud800-\udfff]/;
const testOf = uncurry(RegExp.prototype.test);
const needsEscape = (text) => testOf(escapes, text);
const texts = new WeakMap();
const textEntry = uncurry(WeakMap.prototype.get);
const keepText = uncurry(WeakMap.prototype.set);
const startTimer = setTimeout;
const stopTimer = clearTimeout;

// An array of the bridge's own: without a prototype, so that no setter or
// getter a page puts on Array.prototype or Object.prototype sees what goes
// in, or answers for what is read. The captured array functions work on it.
const list = () => setPrototypeOf([], null);

// A member that is the object's own (data from the engine, a record the
// bridge made); never a getter of a prototype the page can reach.
const ownValue = (object, key) => (hasOwn(object, key) ? object[key] : undefined);

// Waits for a promise that only this script and the engine have held (one
// it made, fetch's, a body's text): `then` as it was at the start, and an
// own `constructor` of undefined, so that `then` asks no species of anyone.
// A step that throws fails the same way as a refusal.
function whenSettled(promise, onValue, onError) {
  defineProperty(promise, 'constructor', { __proto__: null, value: undefined });
  apply(promiseThen, promise, [(value) => {
    try {
      onValue(value);
    } catch (error) {
      onError(error);
    }
  }, onError]);
}

// A value the page gave (a piece, or its promise or thenable), taken up by
// a promise of this script's own: the page's `then`, if any, gets only that
// promise's resolving functions, whose value is checked after.
function whenGiven(value, onValue, onError) {
  whenSettled(new PromiseOf((resolve) => resolve(value)), onValue, onError);
}

// Records longer than this many UTF-16 units go in parts of this size: the
// engine copies a message several times on its way to the shell, so only a
// part should be copied, never the whole record.
const PART_UNITS = 2 * 1024 * 1024;
// As long as the shell waits for a call's next part: a piece still to come
// that takes longer fails its call, which the shell has dropped by then, so
// that the calls after it go.
const PIECE_WAIT_MS = 60 * 1000;

// A text handed over as its pieces in order: as a member of an argument
// record it stands for the string the pieces make joined, but a record too
// long for one part is sent from the pieces themselves, so that the whole
// text is never made (a large file's Base64, made a piece at a time as its
// bytes came). The pieces are an array of strings, or a function that
// gives (or promises) each next piece and null after the last, with the
// text's length in UTF-16 units given beside it: then the call goes out at
// once and each piece as it comes (it must need no escape, as Base64 never
// does, and the pieces must come to that length, else the call fails half
// way and the shell drops what it had). It goes with one call; its pieces
// are let go as they are sent.
const NOT_PIECES = 'textOfPieces takes an array of strings, or a function giving them and their length';
function textOfPieces(source, units) {
  let entry;
  if (typeof source === 'function') {
    if (typeof units !== 'number' || !(units >= 0) || units % 1 !== 0) throw new TypeErrorOf(NOT_PIECES);
    const coming = { __proto__: null, next: source, units, left: units };
    const pieces = list();
    pieces[0] = coming;
    entry = { __proto__: null, pieces, units, plain: true };
  } else {
    if (!isArray(source)) throw new TypeErrorOf(NOT_PIECES);
    const count = source.length;
    if (typeof count !== 'number') throw new TypeErrorOf(NOT_PIECES);
    const pieces = list();
    let total = 0;
    let plain = true;
    for (let index = 0; index < count; index += 1) {
      const piece = source[index];
      if (typeof piece !== 'string') throw new TypeErrorOf(NOT_PIECES);
      pieces[index] = piece;
      total += piece.length;
      if (plain && needsEscape(piece)) plain = false;
    }
    entry = { __proto__: null, pieces, units: total, plain };
  }
  // Anywhere JSON.stringify meets it (a record sent whole, a nested member)
  // it is the joined string; one still to come can only go as a member.
  const text = freeze({ __proto__: null, toJSON: () => joinOf(piecesNow(takePieces(entry)), '') });
  keepText(texts, text, entry);
  return text;
}

function takePieces(entry) {
  const pieces = entry.pieces;
  if (pieces === null) throw new TypeErrorOf('a text of pieces goes with one call only');
  entry.pieces = null;
  return pieces;
}

function piecesNow(pieces) {
  for (let index = 0; index < pieces.length; index += 1) {
    if (typeof pieces[index] !== 'string') {
      throw new TypeErrorOf('a text of pieces still to come goes only as a member of a call\'s arguments');
    }
  }
  return pieces;
}

// The end of a part of `text` from `at`: at most `room` units on, and never
// between the two halves of a surrogate pair (each half alone would reach
// the shell as U+FFFD).
function cutAfter(text, at, room) {
  let end = smaller(at + room, text.length);
  if (end === at) return end;
  const unit = unitAt(text, end - 1);
  if (end < text.length && unit >= 0xd800 && unit <= 0xdbff) end -= 1;
  return end;
}

// A plain object's members each on their own, a long string member's text
// as it is where it needs no escape (as Base64 never does: the parts are
// slices of it), else escaped a slice at a time; a text of pieces as its
// pieces. Null where args is no plain object.
function recordPieces(args) {
  if (args === null || typeof args !== 'object' || isArray(args)) return null;
  const proto = prototypeOf(args);
  if ((proto !== objectPrototype && proto !== null) || typeof args.toJSON === 'function') return null;
  const pieces = list();
  pieces[0] = '{';
  const keys = keysOf(args);
  for (let k = 0; k < keys.length; k += 1) {
    const key = keys[k];
    let value = args[key];
    const comma = pieces.length > 1 ? ',' : '';
    const entry = value !== null && typeof value === 'object' ? textEntry(texts, value) : undefined;
    if (entry !== undefined) {
      const taken = takePieces(entry);
      if (entry.plain) {
        pieces[pieces.length] = comma + stringify(key) + ':"';
        for (let index = 0; index < taken.length; index += 1) pieces[pieces.length] = taken[index];
        pieces[pieces.length] = '"';
        continue;
      }
      value = joinOf(taken, '');
    }
    if (typeof value === 'string' && value.length > PART_UNITS) {
      pieces[pieces.length] = comma + stringify(key) + ':"';
      if (!needsEscape(value)) {
        // Cut only where the parts end: each part a slice of it, no copy.
        pieces[pieces.length] = value;
      } else {
        for (let at = 0; at < value.length;) {
          const end = cutAfter(value, at, PART_UNITS);
          pieces[pieces.length] = sliceOf(stringify(sliceOf(value, at, end)), 1, -1);
          at = end;
        }
      }
      pieces[pieces.length] = '"';
    } else {
      // Written as JSON.stringify writes a member (toJSON gets the key,
      // members it gives nothing for are left out).
      const member = stringify({ __proto__: null, [key]: value });
      if (member.length > 2) pieces[pieces.length] = comma + sliceOf(member, 1, -1);
    }
  }
  pieces[pieces.length] = '}';
  return pieces;
}

// The call's record as pieces: JSON.stringify's own text, whole, where args
// is no plain object, and "{}" for no arguments. Throws what JSON.stringify
// throws (a cycle, a BigInt). A text of pieces still to come stays in it
// as {next, units, left} until its pieces come.
function recordOf(args) {
  const pieces = args === undefined || args === null ? null : recordPieces(args);
  if (pieces !== null) return pieces;
  const body = args === undefined || args === null ? undefined : stringify(args);
  const whole = list();
  whole[0] = typeof body === 'string' ? body : '{}';
  return whole;
}

function unitsOf(pieces) {
  let units = 0;
  for (let index = 0; index < pieces.length; index += 1) {
    const piece = pieces[index];
    units += typeof piece === 'string' ? piece.length : piece.units;
  }
  return units;
}

// The next piece of a text still to come, put in the record's pieces
// before it (null: no more, and its place is gone), then `done`. Fails
// where the page's function gives something else than a string that needs
// no escape, or pieces that do not come to the length it gave. The page's
// function is called on its own, with nothing of the bridge's.
function comeNext(pieces, index, done, fail) {
  const coming = pieces[index];
  let waiting = true;
  const over = (then) => (value) => {
    if (!waiting) return;
    waiting = false;
    stopTimer(late);
    then(value);
  };
  const late = startTimer(over(() => fail(new TypeErrorOf('no piece of a text came for ' + PIECE_WAIT_MS / 1000 + ' s'))),
                          PIECE_WAIT_MS);
  let given;
  try {
    given = apply(coming.next, undefined, []);
  } catch (error) {
    over(fail)(error);
    return;
  }
  // A throw on the way (after the wait is over) fails the call all the same.
  const failed = (error) => (waiting ? over(fail)(error) : fail(error));
  whenGiven(given, over((piece) => {
    if (piece === null || piece === undefined) {
      if (coming.left !== 0) {
        fail(new TypeErrorOf('the pieces of a text came to ' + coming.left + ' units fewer than given'));
        return;
      }
      spliceOf(pieces, index, 1);
      done();
      return;
    }
    if (typeof piece !== 'string' || needsEscape(piece)) {
      fail(new TypeErrorOf('a piece of a text still to come must be a string that needs no escape'));
      return;
    }
    if (piece.length > coming.left) {
      fail(new TypeErrorOf('the pieces of a text came to more units than given'));
      return;
    }
    coming.left -= piece.length;
    spliceOf(pieces, index, 0, piece);
    done();
  }), failed);
}

// The whole record's text (a short one, sent whole), once every piece has
// come: `done` gets it, a string of the bridge's making.
function wholeOf(pieces, done, fail) {
  let index = 0;
  const gather = () => {
    while (index < pieces.length) {
      if (typeof pieces[index] !== 'string') {
        comeNext(pieces, index, gather, fail);
        return;
      }
      index += 1;
    }
    done(pieces.length === 1 ? pieces[0] : joinOf(pieces, ''));
  };
  gather();
}

// The parts of a record given as its pieces, one per call of the function
// returned (`done` gets each, a string of the bridge's making; null once
// the pieces are used up): at most PART_UNITS units each, filled from the
// pieces in order; a part goes as soon as a piece still to come has to be
// waited for. A piece no longer than a part that does not fit in what is
// left of one begins the next part, so that a piece goes whole in one part
// and a part of one piece is that piece, not a copy (a text of pieces made
// a part long goes a piece a part); a longer piece fills parts, cut where
// each ends (its slices are no copies either), never between the two
// halves of a surrogate pair. Each piece is let go once it is in a part, so
// nothing of the record is held longer than needed.
function partsOf(pieces) {
  let index = 0;
  let at = 0;
  return (done, fail) => {
    const gathered = list();
    let size = 0;
    const fill = () => {
      while (index < pieces.length) {
        if (typeof pieces[index] !== 'string') {
          // What is gathered goes before a piece is waited for (not for the
          // end of a text that has come whole).
          if (gathered.length > 0 && pieces[index].left > 0) break;
          comeNext(pieces, index, fill, fail);
          return;
        }
        const piece = pieces[index];
        if (at === 0 && size > 0 && piece.length <= PART_UNITS && piece.length > PART_UNITS - size) break;
        const end = cutAfter(piece, at, PART_UNITS - size);
        // A full part, or room only for half a pair: the next part.
        if (end === at && at < piece.length) break;
        if (end > at) {
          gathered[gathered.length] = at === 0 && end === piece.length ? piece : sliceOf(piece, at, end);
          size += end - at;
        }
        at = end;
        if (at === piece.length) {
          pieces[index] = '';
          index += 1;
          at = 0;
        }
      }
      if (gathered.length === 0) done(null);
      else done(gathered.length === 1 ? gathered[0] : joinOf(gathered, ''));
    };
    fill();
  };
}

// Hands the record's parts, one at a time, to `send(body, part, last, more)`:
// the part's text and number, whether it is the last, and `more`, which
// asks for the next part once the transport has taken this one. Pieces that
// end before the record's length fail the call.
function eachPart(pieces, units, send, fail) {
  const next = partsOf(pieces);
  let part = 0;
  let sent = 0;
  const more = () => next((body) => {
    if (typeof body !== 'string') {
      fail(new TypeErrorOf('the pieces of a record ended before its length'));
      return;
    }
    sent += body.length;
    const number = part;
    part += 1;
    send(body, number, sent === units, more);
  }, fail);
  more();
}

// Calls in parts go one after the other: the shell lets only a few wait for
// their parts, and a burst of large saves must not find that door shut. The
// returned function queues `start(done, fail)`, which sends one call; the
// next starts once it has ended, either way, once. The calls wait in a list
// of the script's own.
function oneAfterAnother() {
  let first = null;
  let last = null;
  let busy = false;
  function next() {
    if (busy || first === null) return;
    const job = first;
    first = job.after;
    if (first === null) last = null;
    busy = true;
    let over = false;
    const end = (then) => (value) => {
      if (over) return;
      over = true;
      busy = false;
      then(value);
      next();
    };
    job.start(end(job.done), end(job.fail));
  }
  return (start, done, fail) => {
    const job = { __proto__: null, start, done, fail, after: null };
    if (last === null) first = job;
    else last.after = job;
    last = job;
    next();
  };
}
