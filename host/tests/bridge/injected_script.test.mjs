// The injected script, run in node's real JavaScript engine inside a fresh
// context that stands in for the web view's window: a fetch that records its
// calls, WebKit's message channel, and the event target for policy reports.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import vm from 'node:vm';
import { webcrypto } from 'node:crypto';

const tool = process.env.MURBO_PRINT_INJECTED_SCRIPT;
if (!tool) throw new Error('MURBO_PRINT_INJECTED_SCRIPT names the script printer (set by ctest)');
const printed = (channel) => JSON.parse(execFileSync(tool, [channel], { encoding: 'utf8' }));
const { token, script } = printed('webkit');

const fakeWindow = String.raw`
  globalThis.window = globalThis;
  globalThis.fetches = [];
  globalThis.fetch = (url, init) =>
    new Promise((resolve, reject) => fetches.push({ url, init, resolve, reject }));
  globalThis.Response = class Response {
    constructor(status, body) { this._status = status; this.body = body; }
    get status() { return this._status; }
    get ok() { return this._status >= 200 && this._status < 300; }
    text() { return Promise.resolve(this.body); }
  };
  globalThis.posted = [];
  globalThis.webkit = { messageHandlers: { murboIpc: { postMessage(text) { posted.push(text); } } } };
  const listeners = {};
  globalThis.addEventListener = (type, fn) => { (listeners[type] ||= []).push(fn); };
  globalThis.dispatch = (type, event) => (listeners[type] || []).forEach((fn) => fn(event));
`;

function makeWindow(source = script) {
  const context = vm.createContext({ crypto: webcrypto, console });
  vm.runInContext(fakeWindow, context);
  vm.runInContext(source, context);
  return context;
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

// The state of a promise after everything queued so far has run.
async function stateOf(promise) {
  let state = 'pending';
  promise.then(
    (value) => { state = { resolved: value }; },
    (error) => { state = { rejected: error }; });
  await settle();
  return state;
}

function answerFetch(call, status, id, payload) {
  const win = call.window;
  call.resolve(new win.Response(status, JSON.stringify({ id, payload })));
}

test('the token is written once, as a constant inside the closure', () => {
  assert.equal(token.length, 20);
  assert.equal(script.split(token).length, 2);
  assert.ok(script.startsWith('(function () {'));
  assert.ok(script.includes(`const TOKEN = ${JSON.stringify(token)};`));
  for (const channel of ['webview2']) {
    const other = printed(channel);
    assert.equal(other.script.split(other.token).length, 2);
    assert.doesNotThrow(() => new vm.Script(other.script));
  }
});

test('__HOST__ is fixed and gives the window handle with its label', () => {
  const win = makeWindow();
  const descriptor = Object.getOwnPropertyDescriptor(win, '__HOST__');
  assert.equal(descriptor.writable, false);
  assert.equal(descriptor.configurable, false);
  const host = win.__HOST__;
  assert.ok(Object.isFrozen(host));
  const handle = host.hostWindow();
  assert.equal(handle.label, 'main');
  assert.ok(Object.isFrozen(handle));
  assert.equal(typeof handle.queryFullScreen, 'function');
  assert.equal(typeof handle.applyFullScreen, 'function');
  vm.runInContext('window.__HOST__ = null;', win);
  assert.equal(win.__HOST__, host);
  // Running it twice (a second injection) changes nothing.
  vm.runInContext(script, win);
  assert.equal(win.__HOST__, host);
});

test('a request is one text/plain POST carrying everything in its body', async () => {
  const win = makeWindow();
  const pending = win.__HOST__.hostWindow().applyFullScreen(true);
  assert.equal(win.fetches.length, 1);
  const call = win.fetches[0];
  assert.equal(call.url, 'ipc://localhost/window.set_fullscreen');
  assert.equal(call.init.method, 'POST');
  assert.equal(call.init.headers['Content-Type'], 'text/plain');
  const body = JSON.parse(call.init.body);
  assert.deepEqual(Object.keys(body).sort(), ['args', 'callback', 'error', 'operation', 'token']);
  assert.equal(body.operation, 'window.set_fullscreen');
  assert.deepEqual(body.args, { label: 'main', value: true });
  assert.equal(body.token, token);
  for (const id of [body.callback, body.error]) {
    assert.ok(Number.isInteger(id) && id >= 0 && id <= 0xffffffff, String(id));
  }
  assert.notEqual(body.callback, body.error);
  assert.equal(await stateOf(pending), 'pending');
  call.window = win;
  answerFetch(call, 200, body.callback, null);
  assert.deepEqual(await stateOf(pending), { resolved: null });
});

test('each promise settles once: the first answer wins, its twin is gone', async () => {
  const win = makeWindow();
  const handle = win.__HOST__.hostWindow();
  const query = handle.queryFullScreen();
  const change = handle.applyFullScreen();
  const [q, c] = win.fetches;
  const qBody = JSON.parse(q.init.body);
  const cBody = JSON.parse(c.init.body);
  assert.deepEqual(cBody.args, { label: 'main' }); // no value: the host names it
  // Answers may come in any order; each runs its own callback.
  c.window = win;
  answerFetch(c, 200, cBody.error, 'invalid argument `value`');
  assert.deepEqual(await stateOf(change), { rejected: 'invalid argument `value`' });
  assert.equal(await stateOf(query), 'pending');
  // The fallback entry point runs callbacks by id: the settled request's
  // twin was removed, an unknown id finds nothing.
  assert.equal(win.__MURBO_IPC_ANSWER__(JSON.stringify({ id: cBody.callback, payload: 1 })), false);
  assert.equal(win.__MURBO_IPC_ANSWER__(JSON.stringify({ id: 12345, payload: 1 })), false);
  assert.equal(win.__MURBO_IPC_ANSWER__('not json'), false);
  assert.equal(win.__MURBO_IPC_ANSWER__(JSON.stringify({ id: qBody.callback, payload: true })), true);
  assert.deepEqual(await stateOf(query), { resolved: true });
  assert.equal(win.__MURBO_IPC_ANSWER__(JSON.stringify({ id: qBody.error, payload: 'late' })), false);
  // A fetch answer naming another request's id is not taken.
  const again = handle.queryFullScreen();
  const next = win.fetches[2];
  next.window = win;
  answerFetch(next, 200, qBody.callback, false);
  assert.deepEqual(await stateOf(again), { rejected: 'the bridge answer was not understood' });
  // A refusal the host could not address comes back as plain text.
  const plain = handle.queryFullScreen();
  win.fetches[3].resolve(new win.Response(400, 'malformed bridge request: `args`'));
  assert.deepEqual(await stateOf(plain), { rejected: 'malformed bridge request: `args`' });
});

test('a refused fetch switches the document to the message channel for good', async () => {
  const win = makeWindow();
  const handle = win.__HOST__.hostWindow();
  const first = handle.queryFullScreen();
  const sent = win.fetches[0].init.body;
  win.fetches[0].reject(new TypeError('Refused to connect'));
  await settle();
  assert.deepEqual([...win.posted], [sent]);
  const second = handle.applyFullScreen(false);
  assert.equal(win.fetches.length, 1);
  assert.equal(win.posted.length, 2);
  const a = JSON.parse(win.posted[0]);
  const b = JSON.parse(win.posted[1]);
  win.__MURBO_IPC_ANSWER__(JSON.stringify({ id: b.callback, payload: null }));
  win.__MURBO_IPC_ANSWER__(JSON.stringify({ id: a.callback, payload: false }));
  assert.deepEqual(await stateOf(first), { resolved: false });
  assert.deepEqual(await stateOf(second), { resolved: null });
});

test('an answer that the body never arrived resends by the message channel, and later requests too', async () => {
  // Some engines lose a cross-origin POST's body; the host answers 411.
  const win = makeWindow();
  const handle = win.__HOST__.hostWindow();
  const first = handle.applyFullScreen(true);
  const sent = win.fetches[0].init.body;
  win.fetches[0].resolve(new win.Response(411, "the request's body did not reach the host"));
  await settle();
  assert.deepEqual([...win.posted], [sent]);
  assert.equal(await stateOf(first), 'pending');
  const second = handle.queryFullScreen();
  assert.equal(win.fetches.length, 1);
  assert.equal(win.posted.length, 2);
  const a = JSON.parse(win.posted[0]);
  const b = JSON.parse(win.posted[1]);
  win.__MURBO_IPC_ANSWER__(JSON.stringify({ id: a.callback, payload: null }));
  win.__MURBO_IPC_ANSWER__(JSON.stringify({ id: b.callback, payload: true }));
  assert.deepEqual(await stateOf(first), { resolved: null });
  assert.deepEqual(await stateOf(second), { resolved: true });

  // Without a channel to resend on, the request fails instead of hanging.
  const noChannel = makeWindowWithout();
  const lost = noChannel.__HOST__.hostWindow().queryFullScreen();
  noChannel.fetches[0].resolve(new noChannel.Response(411, "the request's body did not reach the host"));
  assert.deepEqual(await stateOf(lost), { rejected: "the request's body did not reach the host" });
});

test('a policy report for the endpoint switches before any fetch', async () => {
  const win = makeWindow();
  win.dispatch('securitypolicyviolation', { blockedURI: 'https://elsewhere.example/x' });
  win.__HOST__.hostWindow().queryFullScreen();
  assert.equal(win.fetches.length, 1);
  win.dispatch('securitypolicyviolation', { blockedURI: 'ipc://localhost/window.is_fullscreen' });
  win.__HOST__.hostWindow().queryFullScreen();
  assert.equal(win.fetches.length, 1);
  assert.equal(win.posted.length, 1);
});

test('page code cannot reach the token', async () => {
  const win = makeWindow();
  // Everything a page could try after the injection: wrap fetch and the
  // channel, plant toJSON and getters on Object.prototype, patch then.
  vm.runInContext(String.raw`
    globalThis.seen = [];
    const note = (v) => { try { seen.push(JSON.stringify(v)); } catch (e) { seen.push(String(v)); } };
    window.fetch = (...a) => { note(a); return new Promise(() => {}); };
    webkit.messageHandlers.murboIpc.postMessage = (t) => note(t);
    Object.defineProperty(Object.prototype, 'toJSON', { value: function () { note(this); return this; }, configurable: true });
    for (const k of ['signal', 'window', 'mode', 'credentials', 'referrer', 'integrity', 'keepalive', 'priority', 'duplex', 'redirect', 'referrerPolicy']) {
      Object.defineProperty(Object.prototype, k, { get() { note(this); return undefined; }, configurable: true });
    }
    const then = Promise.prototype.then;
    Promise.prototype.then = function (a, b) { note(this); return then.call(this, a, b); };
  `, win);
  const handle = win.__HOST__.hostWindow();
  handle.queryFullScreen();
  win.fetches[0].reject(new TypeError('refused'));
  await settle();
  handle.applyFullScreen(true);
  win.__HOST__.invoke('window.set_size', { width: 1 });
  assert.equal(win.posted.length, 3); // the real channel, not the page's wrapper
  const seen = vm.runInContext('seen', win);
  assert.ok(seen.every((entry) => !entry.includes(token)), seen.join('\n'));

  // Nor is it anywhere reachable from the global object, sources included.
  const visited = new Set();
  const stack = [win];
  while (stack.length) {
    const value = stack.pop();
    if (value === null || (typeof value !== 'object' && typeof value !== 'function')) continue;
    if (visited.has(value)) continue;
    visited.add(value);
    if (typeof value === 'function') {
      assert.ok(!Function.prototype.toString.call(value).includes(token));
    }
    for (const key of Reflect.ownKeys(value)) {
      if (key === 'posted' || key === 'fetches') continue; // the stand-in's own records
      const d = Object.getOwnPropertyDescriptor(value, key);
      if ('value' in d) {
        assert.ok(!(typeof d.value === 'string' && d.value.includes(token)), String(key));
        stack.push(d.value);
      }
    }
    stack.push(Object.getPrototypeOf(value));
  }
});

test('without any channel a refused fetch is a failure, not a hang', async () => {
  const noChannel = makeWindowWithout();
  const pending = noChannel.__HOST__.hostWindow().queryFullScreen();
  noChannel.fetches[0].reject(new TypeError('refused'));
  const state = await stateOf(pending);
  assert.match(state.rejected, /no channel/);
});

function makeWindowWithout() {
  const context = vm.createContext({ crypto: webcrypto });
  vm.runInContext(fakeWindow + 'delete globalThis.webkit;', context);
  vm.runInContext(script, context);
  return context;
}

test('ids come from the cryptographic source and are fresh per callback', () => {
  const win = makeWindow();
  const handle = win.__HOST__.hostWindow();
  const ids = new Set();
  for (let i = 0; i < 200; i++) handle.queryFullScreen();
  for (const call of win.fetches) {
    const body = JSON.parse(call.init.body);
    ids.add(body.callback);
    ids.add(body.error);
  }
  assert.equal(ids.size, 400);
  assert.ok([...ids].some((id) => id > 0xffff), 'ids span 32 bits');
});

test('the WebView2 form falls back to chrome.webview and takes answers from its messages', async () => {
  const other = printed('webview2');
  const context = vm.createContext({ crypto: webcrypto });
  vm.runInContext(
    fakeWindow +
      String.raw`
      delete globalThis.webkit;
      const heard = [];
      globalThis.chrome = { webview: {
        postMessage(text) { posted.push(text); },
        addEventListener(type, fn) { heard.push([type, fn]); },
      } };
      globalThis.deliver = (data) => heard.filter(([t]) => t === 'message').forEach(([, fn]) => fn({ data }));
    `,
    context,
  );
  vm.runInContext(other.script, context);
  const handle = context.__HOST__.hostWindow();
  const query = handle.queryFullScreen();
  assert.equal(context.fetches[0].url, 'http://ipc.localhost/window.is_fullscreen');
  context.fetches[0].reject(new TypeError('refused'));
  await settle();
  assert.equal(context.posted.length, 1);
  const body = JSON.parse(context.posted[0]);
  assert.equal(body.token, other.token);
  context.deliver(JSON.stringify({ id: body.callback, payload: true }));
  assert.deepEqual(await stateOf(query), { resolved: true });
});
