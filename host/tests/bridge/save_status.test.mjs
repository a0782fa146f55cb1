// The save-status script in node's real JavaScript engine, in a fresh
// context that stands in for the web view's window (events, and WebView2's
// message channel where asked for).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import vm from 'node:vm';

const tool = process.env.MURBO_PRINT_SAVE_STATUS;
if (!tool) throw new Error('MURBO_PRINT_SAVE_STATUS names the script printer (set by ctest)');
const printed = (channel, initial) => JSON.parse(execFileSync(tool, [channel, initial], { encoding: 'utf8' }));

function makeWindow(channel, initial) {
  const { script, messages } = printed(channel, initial);
  const context = vm.createContext({});
  vm.runInContext(
    String.raw`
    globalThis.window = globalThis;
    class Event { constructor(type) { this.type = type; } }
    globalThis.Event = Event;
    const listeners = {};
    globalThis.EventTarget = class EventTarget {};
    EventTarget.prototype.dispatchEvent = function (event) {
      (listeners[event.type] || []).forEach((fn) => fn(event));
      return true;
    };
    globalThis.addEventListener = (type, fn) => { (listeners[type] ||= []).push(fn); };
    globalThis.seen = [];
    addEventListener('hostsavestatus', () => seen.push(__HOST_SAVE__.status()));
    globalThis.posted = [];
    globalThis.chrome = { webview: { addEventListener(type, fn) { posted.push(fn); } } };
    globalThis.post = (data) => posted.forEach((fn) => fn({ data }));
    // A storage that refuses writes while 'refusing' is set, as a full quota does.
    globalThis.Storage = class Storage {
      constructor() { this.items = {}; this.refusing = false; }
    };
    Storage.prototype.setItem = function (key, value) {
      if (this.refusing) throw new Error('QuotaExceededError');
      this.items[String(key)] = String(value);
    };
    globalThis.localStorage = new Storage();
    globalThis.sessionStorage = new Storage();
    globalThis.notices = [];
    globalThis.webkit = { messageHandlers: { murboSaved: { postMessage(text) { notices.push(text); } } } };
    chrome.webview.postMessage = (message) => notices.push(message);
  `,
    context,
  );
  vm.runInContext(script, context);
  return { win: context, messages };
}

test('the page reads the status it started with, and each change once, as an event', () => {
  // [initial, what the host says, the events the page sees]
  const cases = [
    ['saving', ['full', 'full', 'saving', 'saving'], ['full', 'saving']],
    ['full', ['full', 'saving'], ['saving']],
    ['held', ['held'], []],
    ['saving', ['saving'], []],
  ];
  for (const [initial, said, events] of cases) {
    const { win, messages } = makeWindow('webkit', initial);
    assert.equal(win.__HOST_SAVE__.status(), initial);
    for (const next of said) assert.equal(win.__MURBO_SAVE_STATUS__(messages[next]), true);
    assert.deepEqual([...win.seen], events, `from ${initial}: ${said}`);
    assert.equal(win.__HOST_SAVE__.status(), said.at(-1));
  }
});

test('messages that are not a known status change nothing', () => {
  const { win } = makeWindow('webkit', 'saving');
  const bad = ['', 'full', '{"murboSaveStatus":"gone"}', '{"murboSaveStatus":1}', '{"other":"full"}', 'null', '[1]', '{'];
  for (const text of bad) assert.equal(win.__MURBO_SAVE_STATUS__(text), false, text);
  assert.equal(win.__HOST_SAVE__.status(), 'saving');
  assert.deepEqual([...win.seen], []);
});

test('the globals cannot be replaced by the page', () => {
  const { win } = makeWindow('webkit', 'held');
  vm.runInContext(`try { window.__HOST_SAVE__ = { status: () => 'saving' }; } catch (e) {}
    try { window.__MURBO_SAVE_STATUS__ = () => true; } catch (e) {}`, win);
  assert.equal(win.__HOST_SAVE__.status(), 'held');
  assert.ok(Object.isFrozen(win.__HOST_SAVE__));
  // Run a second time (a second injection into the same document): the first stays.
  vm.runInContext(printed('webkit', 'saving').script, win);
  assert.equal(win.__HOST_SAVE__.status(), 'held');
});

test('WebView2: a JSON message posted by the host moves the status; strings (bridge answers) do not', () => {
  const { win, messages } = makeWindow('webview2', 'saving');
  win.post('{"murboSaveStatus":"full"}');
  assert.equal(win.__HOST_SAVE__.status(), 'saving');
  win.post(JSON.parse(messages.full));
  assert.equal(win.__HOST_SAVE__.status(), 'full');
  win.post(JSON.parse(messages.saving));
  assert.deepEqual([...win.seen], ['full', 'saving']);
  // WebKit's script never listens there.
  const webkit = makeWindow('webkit', 'saving');
  webkit.win.post(JSON.parse(messages.full));
  assert.equal(webkit.win.__HOST_SAVE__.status(), 'saving');
});

test('each store of the game that the storage took is told to the host, with its text', () => {
  for (const channel of ['webkit', 'webview2']) {
    const { win } = makeWindow(channel, 'saving');
    const told = () => JSON.parse(JSON.stringify(win.notices));
    const asSent = (text) => (channel === 'webkit' ? text : { murboSaved: text });
    vm.runInContext(`localStorage.setItem('web-bingo-v1', '{"drawn":[1]}');`, win);
    // Other keys, other storages: not the game.
    vm.runInContext(`localStorage.setItem('web-bingo-v1-rejected', 'x'); sessionStorage.setItem('web-bingo-v1', 'y');`, win);
    // Converted as the storage converts them.
    vm.runInContext(`localStorage.setItem({ toString: () => 'web-bingo-v1' }, 7);`, win);
    assert.deepEqual(told(), [asSent('{"drawn":[1]}'), asSent('7')], channel);
    assert.equal(win.localStorage.items['web-bingo-v1'], '7');
    assert.equal(win.localStorage.items['web-bingo-v1-rejected'], 'x');

    // A refused store throws to the page as before, and is not told.
    win.localStorage.refusing = true;
    assert.throws(() => vm.runInContext(`localStorage.setItem('web-bingo-v1', '{"drawn":[]}')`, win), /QuotaExceededError/);
    assert.equal(told().length, 2, channel);
    assert.equal(vm.runInContext('Storage.prototype.setItem.length', win), 2);
  }
});

test('a page without a message channel or storage stores as before, untold', () => {
  const { script } = printed('webkit', 'saving');
  const context = vm.createContext({});
  vm.runInContext(
    String.raw`
    globalThis.window = globalThis;
    globalThis.Event = class Event {};
    globalThis.EventTarget = class EventTarget {};
    globalThis.Storage = class Storage {};
    const own = Storage.prototype.setItem = function (key, value) { this[key] = value; };
    globalThis.original = own;
    globalThis.localStorage = new Storage();
  `,
    context,
  );
  vm.runInContext(script, context);
  assert.equal(vm.runInContext('Storage.prototype.setItem === original', context), true);
});
