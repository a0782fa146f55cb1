// The saved game on disk: kept in $XDG_DATA_HOME/<identifier> across
// runs, closing mid-spin, and a crashed web content process.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { startDesktop, poll } from './harness.mjs';
import { identity } from './harness.mjs';

let desktop;
before(async () => {
  desktop = await startDesktop();
});
after(async () => {
  await desktop?.stop();
});

const savedGame = `
  const saved = JSON.parse(localStorage.getItem('web-bingo-v1') ?? '{"drawn":[]}');
  return {
    drawn: saved.drawn,
    called: document.querySelectorAll('#number-board .called').length,
    count: document.getElementById('count').textContent,
  };`;

test('a game drawn with the keyboard and closed mid-spin comes back in the next run, from the data folder only', async () => {
  const first = await desktop.launch({ testHost: true });
  await first.loaded();
  await first.focus();
  await desktop.key('space');
  await poll(() => first.evaluate("return document.querySelector('.rolling') !== null"), { what: 'the spin' });
  await desktop.key('space');
  const drawn = await poll(async () => (await first.evaluate(savedGame)).drawn.length === 1 && (await first.evaluate(savedGame)).drawn, {
    what: 'the saved draw',
  });
  await first.evaluate("localStorage.setItem('murbo-host-test', 'kept')");
  // Start another spin and close the window during it: that number is never drawn.
  await desktop.key('space');
  await poll(() => first.evaluate("return document.querySelector('.rolling') !== null"), { what: 'the second spin' });
  assert.deepEqual(await first.close(), { code: 0, signal: null });

  const folder = path.join(first.dataHome, identity.identifier);
  assert.ok(existsSync(folder), `${folder} exists`);
  assert.ok(readdirSync(folder).length > 0, 'the web view keeps its data there');

  const second = await desktop.launch({ testHost: true, dataHome: first.dataHome });
  await second.loaded();
  assert.deepEqual(await second.evaluate(savedGame), { drawn, called: 1, count: '1' });
  assert.equal(await second.evaluate("return localStorage.getItem('murbo-host-test')"), 'kept');
  assert.deepEqual(await second.close(), { code: 0, signal: null });

  // Another user data folder, another (empty) game: nothing was kept elsewhere.
  const other = await desktop.launch({ testHost: true });
  await other.loaded();
  assert.deepEqual(await other.evaluate(savedGame), { drawn: [], called: 0, count: '0' });
  assert.deepEqual(await other.close(), { code: 0, signal: null });
});

test('a game saved the moment before the window closes is not lost', async () => {
  const first = await desktop.launch({ testHost: true });
  await first.loaded();
  await first.focus();
  await first.evaluate(`localStorage.setItem('web-bingo-v1', JSON.stringify({ drawn: [75, 1] }));`);
  await desktop.key('alt+F4');
  assert.deepEqual(await first.waitExit(), { code: 0, signal: null });
  const second = await desktop.launch({ testHost: true, dataHome: first.dataHome });
  await second.loaded();
  assert.deepEqual(await second.evaluate(savedGame), { drawn: [75, 1], called: 2, count: '2' });
  assert.deepEqual(await second.close(), { code: 0, signal: null });
});

test('killing the web content process brings the page back with its saved game', async () => {
  const app = await desktop.launch({ testHost: true });
  await app.loaded();
  await app.evaluate(`localStorage.setItem('web-bingo-v1', JSON.stringify({ drawn: [7, 21, 63] }));`);
  const victims = app.webProcesses();
  assert.equal(victims.length, 1, `one web content process: ${JSON.stringify(app.helpers())}`);
  const mark = app.events.length;
  process.kill(victims[0].pid, 'SIGKILL');
  await app.waitForEvent((e) => e.event === 'web-process-terminated', { after: mark });
  await app.waitForEvent((e) => e.event === 'load', { after: mark, timeout: 10000 });
  assert.deepEqual(await app.evaluate(savedGame), { drawn: [7, 21, 63], called: 3, count: '3' });
  const replacement = app.webProcesses();
  assert.equal(replacement.length, 1);
  assert.notEqual(replacement[0].pid, victims[0].pid);
  assert.deepEqual(await app.close(), { code: 0, signal: null });
});
