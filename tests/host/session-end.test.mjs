// How a run ends other than by its window: the signals of a logout, a
// shutdown or a terminal (to the host alone or to every process of the
// program at once) end it the normal way with the last draw on disk; a lost
// display ends it with a line saying so. Also: a relative XDG_DATA_HOME is
// not taken relative to the current folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { startDesktop, descendants, poll } from './harness.mjs';
import { identity } from './harness.mjs';

let desktop;
before(async () => {
  desktop = await startDesktop();
});
after(async () => {
  await desktop?.stop();
});

const stored = `return JSON.parse(localStorage.getItem('web-bingo-v1') ?? '{"drawn":[]}').drawn;`;
const alive = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(' ')[2] !== 'Z';
  } catch {
    return false;
  }
};

// [signal, sent to]: the host alone, or the host and every helper of the web view.
const cases = [
  ['SIGTERM', 'host'], ['SIGTERM', 'every process'],
  ['SIGHUP', 'host'], ['SIGHUP', 'every process'],
  ['SIGINT', 'host'], ['SIGINT', 'every process'],
];

for (const [signal, target] of cases) {
  test(`${signal} to ${target === 'host' ? 'the host' : 'every process'} right after a reveal: exit code 0, the draw is kept`, async () => {
    const app = await desktop.launch({ testHost: true });
    await app.loaded();
    await app.focus();
    await desktop.key('space');
    await poll(() => app.evaluate("return document.querySelector('.rolling') !== null"), { what: 'the spin' });
    await desktop.key('space');
    // The drawn number as the page shows it: the count, and the history in order.
    const drawn = await poll(() => app.evaluate(
      "return document.getElementById('count').textContent === '1' && [...document.getElementById('history').children].map((li) => Number(li.textContent))"),
    { what: 'the reveal' });
    // At once: well inside the web view's commit period.
    const tree = [app.pid, ...descendants(app.pid).map((p) => p.pid)];
    for (const pid of target === 'host' ? [app.pid] : tree) process.kill(pid, signal);
    assert.deepEqual(await app.waitExit(), { code: 0, signal: null }, app.stderr);
    assert.equal(app.stderr, '');
    await poll(() => tree.every((pid) => !alive(pid)), { timeout: 10000, what: 'the helpers to end on their own' });

    const next = await desktop.launch({ testHost: true, dataHome: app.dataHome });
    await next.loaded();
    assert.deepEqual(await next.evaluate(stored), drawn);
    assert.deepEqual(await next.close(), { code: 0, signal: null });
  });
}

test('a relative XDG_DATA_HOME is ignored: the data goes to ~/.local/share, not under the current folder', async () => {
  const cwd = path.join(desktop.work, 'somewhere');
  mkdirSync(cwd);
  const app = await desktop.launch({ testHost: true, cwd, env: { XDG_DATA_HOME: 'relative/share' } });
  await app.loaded();
  await app.evaluate(`localStorage.setItem('web-bingo-v1', '{"drawn":[9]}');`);
  assert.deepEqual(await app.close(), { code: 0, signal: null });
  assert.deepEqual(readdirSync(cwd), [], 'nothing under the current folder');
  assert.ok(existsSync(path.join(desktop.env.HOME, '.local/share', identity.identifier)), 'the data folder under HOME');
});

test('a lost display ends the program with one line on standard error', async () => {
  // A display of its own: this one goes away.
  const own = await startDesktop();
  try {
    const app = await own.launch();
    await own.windowOf(app.pid);
    await own.loseDisplay();
    const exit = await app.waitExit();
    assert.notEqual(exit.code, 0);
    assert.equal(exit.signal, null);
    // The web view's own process may lose the display too and say so on the same stream.
    assert.match(app.stderr, /^MURBO BINGO: lost the connection to the display :\d+; exiting$/m);
  } finally {
    await own.stop();
  }
});
