// No call lost without a word, in the real program: two windows on one data
// folder (the first keeps its game, the second says it does not save), and a
// disk that fills during a game (the note says so within seconds, and the
// game is on disk once there is room again). The small disk is a tmpfs:
// mounted directly as root, else inside a user namespace of our own.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDesktop, poll, sleep } from './harness.mjs';
import { fill, unfill } from './full-disk.mjs';
import { closeAll, commitDelay, draw, drawn, failureNote, nextRun, normalNote, page } from './saved-game.mjs';

// Inside a user namespace of our own, where mounts need no root: the test
// re-runs itself there when it is not root.
const here = fileURLToPath(import.meta.url);
const root = process.getuid?.() === 0;
function namespaceRun() {
  if (root || process.env.MURBO_STORAGE_GUARD_NS) return null;
  const probe = spawnSync('unshare', ['-rm', 'true']);
  if (probe.status !== 0) return null;
  // Without the test runner's own mark, which would make the inner run skip its tests.
  const env = { ...process.env, MURBO_STORAGE_GUARD_NS: '1' };
  delete env.NODE_TEST_CONTEXT;
  return spawnSync('unshare', ['-rm', process.execPath, '--test', here], { stdio: 'inherit', env });
}
const inNamespace = namespaceRun();
const canMount = root;
const mountSkip = canMount
  ? false
  : inNamespace
    ? 'run again inside a user namespace (see its own output above)'
    : 'needs root or user namespaces (unshare -rm) to mount a small tmpfs';

let desktop;
before(async () => {
  if (!inNamespace) desktop = await startDesktop();
});
after(async () => {
  await desktop?.stop();
});

if (inNamespace) {
  test('the checks that need a mount, in a user namespace', () => {
    assert.equal(inNamespace.status, 0);
  });
}

const skipHere = inNamespace ? 'run inside the user namespace' : false;

// [which window closes first]
for (const order of ['second', 'first']) {
  test(`a second window on the same data folder never overwrites the first's game and says it does not save (${order} closes first)`, { skip: skipHere }, async () => {
    const dataHome = path.join(desktop.work, `two-${order}`);
    const a = await desktop.launch({ testHost: true, dataHome });
    await a.loaded();
    assert.equal((await draw(a, 3)).note, normalNote);
    await sleep(commitDelay);

    const b = await desktop.launch({ testHost: true, dataHome });
    await b.loaded();
    const bStart = await b.evaluate(page);
    // Told at once, before any draw of its own; it shows the game as it was saved.
    assert.equal(bStart.note, failureNote);
    assert.equal(bStart.count, '3');
    const bAfter = await draw(b, 2);
    assert.equal(bAfter.count, '5');
    assert.equal(bAfter.note, failureNote);
    assert.equal(bAfter.stored, bStart.stored, 'the second window never writes the game');

    const aAfter = await draw(a, 1);
    assert.equal(aAfter.note, normalNote);
    await sleep(commitDelay);
    await closeAll(...(order === 'second' ? [b, a] : [a, b]));

    const found = await nextRun(desktop, dataHome);
    assert.deepEqual(drawn(found.stored), drawn(aAfter.stored));
    assert.equal(found.note, normalNote);
  });
}

test('the lock goes with the process that held it: after a crash the next window saves', { skip: skipHere }, async () => {
  const dataHome = path.join(desktop.work, 'crash');
  const a = await desktop.launch({ testHost: true, dataHome });
  await a.loaded();
  await draw(a, 2);
  await sleep(commitDelay);
  a.helpers();
  // The host alone, abruptly: its web view's processes may still be there.
  a.child.kill('SIGKILL');
  await a.waitExit();

  const b = await desktop.launch({ testHost: true, dataHome });
  await b.loaded();
  assert.equal((await b.evaluate(page)).note, normalNote);
  const bAfter = await draw(b, 1);
  assert.equal(drawn(bAfter.stored).length, 3);
  await sleep(commitDelay);
  await closeAll(b);
  await a.kill();
  assert.deepEqual(drawn((await nextRun(desktop, dataHome)).stored), drawn(bAfter.stored));
});

const run = (command, ...args) => execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });

test('a disk that fills during a game: the note says so within seconds, and the game reaches the disk once there is room', { skip: skipHere || mountSkip }, async (t) => {
  const dataHome = path.join(desktop.work, 'filling');
  mkdirSync(dataHome);
  run('mount', '-t', 'tmpfs', '-o', 'size=4m,mode=0700', 'tmpfs', dataHome);
  try {
    const app = await desktop.launch({ testHost: true, dataHome });
    await app.loaded();
    await draw(app, 2);
    await sleep(commitDelay);
    assert.equal((await app.evaluate(page)).note, normalNote);

    fill(dataHome);
    const full = await draw(app, 2);
    assert.equal(full.count, '4', 'the draws go on and are shown');
    const noticed = Date.now();
    await poll(async () => (await app.evaluate(page)).note === failureNote, { timeout: 8000, interval: 200, what: 'the failure note' });
    t.diagnostic(`the failure note showed ${Date.now() - noticed} ms after the draws on the full disk`);

    unfill(dataHome);
    await poll(async () => (await app.evaluate(page)).note === normalNote, { timeout: 10000, interval: 200, what: 'the normal note again' });
    await sleep(commitDelay);
    await closeAll(app);
    const found = await nextRun(desktop, dataHome);
    assert.deepEqual(drawn(found.stored), drawn(full.stored), 'the draws made on the full disk are on disk');
  } finally {
    await desktop.stopApps();
    try {
      run('umount', dataHome);
    } catch {
      run('umount', '-l', dataHome);
    }
  }
});
