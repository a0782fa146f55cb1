// The page inside the real web view: served from the embedded assets under
// its policy, kept inside its origin, not zoomable, and allowed to play sound.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { startDesktop, sleep, poll } from './harness.mjs';

let desktop;
let app;
before(async () => {
  desktop = await startDesktop();
  app = await desktop.launch({ testHost: true });
  await app.loaded();
});
after(async () => {
  await desktop?.stop();
});

test('the page script runs and every request of the web view is for the asset scheme', async () => {
  assert.equal(await app.evaluate("return document.querySelectorAll('#number-board > li').length"), 75);
  assert.equal(await app.evaluate('return location.origin'), 'murbo://localhost');
  const requests = app.events.filter((e) => e.event === 'request').map((e) => e.uri);
  for (const name of ['index.html', 'style.css', 'app.js']) {
    assert.ok(requests.includes(`murbo://localhost/${name}`), `${name} in ${requests}`);
  }
  assert.ok(requests.filter((uri) => uri.endsWith('.png')).length >= 3, `pictures in ${requests}`);
  for (const uri of requests) assert.match(uri, /^murbo:\/\/localhost\//);
});

test('the policy is enforced: no inline or evaluated script, no outside connection; inline style and data: pictures allowed', async () => {
  const result = await app.evaluate(`
    const seen = [];
    document.addEventListener('securitypolicyviolation', (e) => seen.push(e.violatedDirective));
    const script = document.createElement('script');
    script.textContent = 'window.inlineRan = true';
    document.body.append(script);
    let evaluated;
    try { evaluated = eval('"ran"'); } catch (error) { evaluated = error.name; }
    let fetched;
    try { await fetch('http://127.0.0.1:9/'); fetched = 'ok'; } catch (error) { fetched = error.name; }
    const style = document.createElement('style');
    style.textContent = 'body { --probe: inline-style-ran; }';
    document.head.append(style);
    const picture = new Image();
    picture.src = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
    const pictureLoaded = await new Promise((resolve) => { picture.onload = () => resolve(true); picture.onerror = () => resolve(false); });
    await new Promise((resolve) => setTimeout(resolve, 100));
    return {
      inline: window.inlineRan === true,
      evaluated,
      fetched,
      inlineStyle: getComputedStyle(document.body).getPropertyValue('--probe').trim(),
      pictureLoaded,
      seen: [...new Set(seen)].sort(),
    };`);
  assert.deepEqual(result, {
    inline: false,
    evaluated: 'EvalError',
    fetched: 'TypeError',
    inlineStyle: 'inline-style-ran',
    pictureLoaded: true,
    seen: ['connect-src', 'script-src', 'script-src-elem'],
  });
});

test('navigations away from the page origin (a dropped file’s address among them) leave the page in place', async () => {
  const before = app.events.length;
  for (const target of ['file:///etc/hostname', 'http://127.0.0.1:9/', 'murbo://elsewhere/index.html']) {
    await app.evaluate(`location.href = ${JSON.stringify(target)};`);
  }
  assert.equal(await app.evaluate("return window.open('murbo://localhost/index.html') === null"), true, 'no second window');
  await sleep(500);
  assert.equal(await app.evaluate('return location.href'), 'murbo://localhost/index.html');
  assert.equal(await app.evaluate("return document.querySelectorAll('#number-board > li').length"), 75);
  const loads = app.events.slice(before).filter((e) => e.event === 'load' || e.event === 'request');
  assert.deepEqual(loads, [], 'nothing was loaded');
});

test('Ctrl with plus, minus or the wheel does not zoom the page', async () => {
  const scale = 'return [innerWidth, innerHeight, devicePixelRatio, visualViewport.scale]';
  const start = await app.evaluate(scale);
  // Record what reaches the page, so a pass means the input was really delivered.
  await app.evaluate(`
    window.seenKeys = [];
    window.seenWheels = 0;
    addEventListener('keydown', (e) => e.ctrlKey && e.key.length === 1 && seenKeys.push(e.key), true);
    addEventListener('wheel', () => seenWheels++, { capture: true, passive: true });`);
  const window = await app.focus();
  const { x, y, width, height } = await desktop.geometry(window);
  await desktop.x('xdotool', 'mousemove', String(x + width / 2), String(y + height / 2));
  await desktop.key('ctrl+plus', 'ctrl+equal', 'ctrl+minus', 'ctrl+minus');
  const keys = await poll(async () => {
    const seen = await app.evaluate('return seenKeys');
    return seen.length >= 4 && seen;
  }, { what: 'the keys in the page' });
  assert.deepEqual(keys, ['+', '=', '-', '-']);
  await sleep(150);
  assert.deepEqual(await app.evaluate(scale), start, 'after Ctrl+plus and Ctrl+minus');
  await desktop.x('xdotool', 'keydown', 'ctrl', 'click', '--repeat', '3', '4', 'click', '--repeat', '5', '5', 'keyup', 'ctrl');
  await sleep(150);
  assert.deepEqual(await app.evaluate(scale), start, 'after Ctrl+wheel');
  await desktop.x('xdotool', 'click', '--repeat', '2', '5');
  await poll(() => app.evaluate('return seenWheels > 0'), { what: 'a plain wheel event in the page' });
});

test('Web Audio starts without a click or key press', async () => {
  const state = await app.evaluate(`
    const context = new AudioContext();
    for (let i = 0; i < 40 && context.state !== 'running'; i++) await new Promise((r) => setTimeout(r, 50));
    const state = context.state;
    await context.close();
    return state;`);
  assert.equal(state, 'running');
});

test('a right click opens the engine’s standard menu without a way into the developer tools', async () => {
  const window = await app.focus();
  const { x, y, width } = await desktop.geometry(window);
  const mark = app.events.length;
  // On the page's background, where the engine offers its navigation entries.
  await desktop.x('xdotool', 'mousemove', String(x + width - 40), String(y + 120), 'click', '3');
  const { actions } = await app.waitForEvent((e) => e.event === 'context-menu', { after: mark });
  await desktop.key('Escape');
  assert.ok(actions.length > 0, 'the standard entries stay');
  assert.ok(!actions.includes('inspect-element'), `entries: ${actions}`);
});

test('a file dragged onto the window is refused and the page stays', async () => {
  const file = path.join(desktop.work, 'dropped.txt');
  writeFileSync(file, 'not a page');
  const window = await app.window();
  const mark = app.events.length;
  assert.match(await desktop.dragFile(file, window), /^drop refused/);
  await sleep(300);
  assert.equal(await app.evaluate('return location.href'), 'murbo://localhost/index.html');
  assert.deepEqual(app.events.slice(mark).filter((e) => e.event === 'load' || e.event === 'request'), []);
});
