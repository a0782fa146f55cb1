// The page bridge in the real host: what the page's requests get back, what
// is refused and what is never answered, and the message-channel fallback
// when the page's policy refuses the bridge's address.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktop, poll, sleep } from './harness.mjs';

let desktop;
before(async () => {
  desktop = await startDesktop();
});
after(async () => {
  await desktop?.stop();
});

const fullscreenOf = async (window) => (await desktop.prop(window, '_NET_WM_STATE')).includes('_NET_WM_STATE_FULLSCREEN');

// Runs `expression` (a promise) in the page; its outcome as {resolved} or
// {rejected}, or 'pending' when it has not settled within `ms`.
const outcome = (app, expression, ms = 3000) =>
  app.evaluate(`
    const settled = (async () => (${expression}))().then(
      (value) => ({ resolved: value === undefined ? null : value }),
      (error) => ({ rejected: String(error) }));
    return await Promise.race([settled, new Promise((r) => setTimeout(() => r('pending'), ${ms}))]);`);

test('the page origin gets answers; refusals name what was refused', async () => {
  const app = await desktop.launch({ testHost: true });
  await app.loaded();
  const window = await app.window();
  // The very first request, straight after start.
  assert.deepEqual(await outcome(app, '__HOST__.hostWindow().queryFullScreen()'), { resolved: false });
  assert.equal(await app.evaluate("return __HOST__.hostWindow().label"), 'main');
  assert.equal(await app.evaluate("window.__HOST__ = 1; return typeof __HOST__"), 'object');

  const before = await desktop.geometry(window);
  const resize = await outcome(app, "__HOST__.invoke('window.set_size', { width: 900, height: 700 })");
  assert.match(resize.rejected, /window\.set_size/);
  const noValue = await outcome(app, '__HOST__.hostWindow().applyFullScreen()');
  assert.match(noValue.rejected, /`value`/);
  assert.match(noValue.rejected, /window\.set_fullscreen/);
  const badValue = await outcome(app, "__HOST__.hostWindow().applyFullScreen('yes')");
  assert.match(badValue.rejected, /`value`.*boolean/);
  const unknown = await outcome(app, "__HOST__.invoke('window.is_fullscreen', { label: 'other' })");
  assert.match(unknown.rejected, /other/);
  const notCarried = await outcome(app, "__HOST__.invoke('window.is_maximized', {})");
  assert.match(notCarried.rejected, /unknown operation window\.is_maximized/);
  await sleep(300);
  assert.deepEqual(await desktop.geometry(window), before, 'the refusals changed nothing');
  assert.equal(await fullscreenOf(window), false);

  // Leaving when not in full screen is accepted and changes nothing.
  assert.deepEqual(await outcome(app, '__HOST__.hostWindow().applyFullScreen(false)'), { resolved: null });
  // A query right after a change sees it, before the window manager acts.
  assert.deepEqual(
    await outcome(app, "(async () => { const h = __HOST__.hostWindow(); await h.applyFullScreen(true); return h.queryFullScreen(); })()"),
    { resolved: true },
  );
  assert.deepEqual(await outcome(app, '__HOST__.hostWindow().applyFullScreen(true)'), { resolved: null });
  await poll(() => fullscreenOf(window), { what: 'full screen' });
  await app.kill();
});

test('the bridge answers on the wire as the transport says, whatever the request', async () => {
  const app = await desktop.launch({ testHost: true });
  await app.loaded();
  // What the page can read of an answer: status, reason and the CORS-safelisted headers.
  const answer = (init) =>
    app.evaluate(`
      const r = await fetch('ipc://localhost/window.is_fullscreen', ${init});
      return { status: r.status, reason: r.statusText, type: r.headers.get('content-type'),
               cache: r.headers.get('cache-control'), body: await r.text() };`);
  assert.deepEqual(await answer("{ method: 'GET' }"), {
    status: 405, reason: 'Method Not Allowed', type: 'text/plain; charset=utf-8', cache: 'no-store',
    body: 'the bridge takes POST requests only',
  });
  // A POST whose body never reaches the host sends the page to its message channel.
  const bodiless = await answer("{ method: 'POST' }");
  assert.equal(bodiless.status, 411);
  assert.equal(bodiless.reason, 'Length Required');
  assert.equal(bodiless.body, "the request's body did not reach the host");
  // A body too large to be the script's is held like a wrong token.
  const large = `fetch('ipc://localhost/window.is_fullscreen', { method: 'POST', body: ' '.repeat(65537) })`;
  assert.equal(await outcome(app, large, 1500), 'pending');
  // The bridge keeps working afterwards.
  assert.deepEqual(await outcome(app, '__HOST__.hostWindow().queryFullScreen()'), { resolved: false });
  await app.kill();
});

test('a request with another token is neither carried out nor answered', async () => {
  const app = await desktop.launch({ testHost: true });
  await app.loaded();
  const window = await app.window();
  const body = (token) =>
    JSON.stringify({ operation: 'window.set_fullscreen', args: { value: true }, callback: 1, error: 2, token });
  for (const token of ['00000000000000000000', '', 'x'.repeat(21)]) {
    const fetched = `fetch('ipc://localhost/window.set_fullscreen', { method: 'POST', body: ${JSON.stringify(body(token))} })`;
    assert.equal(await outcome(app, fetched, 1500), 'pending', `token ${JSON.stringify(token)}`);
  }
  // Nor through the message channel.
  await app.evaluate(`window.webkit.messageHandlers.murboIpc.postMessage(${JSON.stringify(body("00000000000000000000"))}); return 0`);
  await sleep(500);
  assert.equal(await fullscreenOf(window), false);
  assert.deepEqual(await outcome(app, '__HOST__.hostWindow().queryFullScreen()'), { resolved: false });

  // Held requests are let go of with the document, and the next one works.
  const mark = app.events.length;
  await app.evaluate('setTimeout(() => location.reload(), 0); return 0');
  await app.loaded({ after: mark });
  assert.deepEqual(await outcome(app, '__HOST__.hostWindow().queryFullScreen()'), { resolved: false });
  await app.kill();
});

test('with a policy that refuses the endpoint, the message channel carries the requests', async () => {
  const policy = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'none'";
  const app = await desktop.launch({ testHost: true, args: ['--policy', policy] });
  await app.loaded();
  const window = await app.window();
  const refused = await app.evaluate(
    "return await fetch('ipc://localhost/x', { method: 'POST', body: '{}' }).then(() => 'sent', () => 'refused')",
  );
  assert.equal(refused, 'refused', 'the policy blocks the endpoint');
  assert.deepEqual(await outcome(app, '__HOST__.hostWindow().queryFullScreen()'), { resolved: false });
  assert.deepEqual(await outcome(app, '__HOST__.hostWindow().applyFullScreen(true)'), { resolved: null });
  await poll(() => fullscreenOf(window), { what: 'full screen' });
  assert.deepEqual(await outcome(app, '__HOST__.hostWindow().queryFullScreen()'), { resolved: true });
  const noValue = await outcome(app, '__HOST__.hostWindow().applyFullScreen()');
  assert.match(noValue.rejected, /`value`/);
  assert.deepEqual(await outcome(app, '__HOST__.hostWindow().applyFullScreen(false)'), { resolved: null });
  await poll(async () => !(await fullscreenOf(window)), { what: 'full screen to end' });
  await app.kill();
});
