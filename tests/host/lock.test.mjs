// Which window has the saved game, in the real program: only a window that
// holds the lock in its data folder saves. A lock file that is broken (a
// folder, a link, no permission, deleted under the first window) never lets
// two windows save at once; a window opened while the one before is still
// ending its engine waits for it, and even a stalled engine never has its
// last call overwritten.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync, lstatSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { startDesktop, descendants, identity, poll, sleep } from './harness.mjs';
import { closeAll, commitDelay, draw, drawn, failureNote, nextRun, normalNote, page } from './saved-game.mjs';

const folderOf = (dataHome) => path.join(dataHome, identity.identifier);
const lockOf = (dataHome) => path.join(folderOf(dataHome), 'game.lock');

let desktop;
before(async () => {
  desktop = await startDesktop();
});
after(async () => {
  await desktop?.stop();
});

const root = process.getuid?.() === 0;
const chattr = (flag, file) => execFileSync('chattr', [flag, file], { stdio: 'ignore' });
// [what is under the lock's name before the first window starts; whether a
// window can still hold the game; what must be as it was afterwards]
const brokenLocks = [
  ['an empty folder', (lock) => mkdirSync(lock), true],
  ['a link to a file elsewhere', (lock, outside) => symlinkSync(outside, lock), true],
  ['a link to nowhere', (lock) => symlinkSync('/nonexistent/game.lock', lock), true],
  // Root opens any file; the test then cannot show one the user may not open.
  ...(root ? [] : [['a file without permission', (lock) => (writeFileSync(lock, ''), chmodSync(lock, 0)), true]]),
  ['a folder with a file in it', (lock) => (mkdirSync(lock), writeFileSync(path.join(lock, 'keep'), 'mine')), false,
    (lock) => assert.equal(readFileSync(path.join(lock, 'keep'), 'utf8'), 'mine', 'the folder kept')],
  // Neither opened nor replaced, even by root.
  ...(root ? [['an immutable file', (lock) => (writeFileSync(lock, 'mine'), chattr('+i', lock)), false,
    (lock) => assert.equal(readFileSync(lock, 'utf8'), 'mine')]] : []),
];

for (const [what, make, canHold, unchanged] of brokenLocks) {
  test(`game.lock is ${what}: ${canHold ? 'the first window replaces it and keeps its game' : 'no window saves'}, a second never saves`, async (t) => {
    const dataHome = path.join(desktop.work, `broken-${what.replaceAll(' ', '-')}`);
    // Whatever the outcome, the work folder must stay removable.
    if (root) t.after(() => { try { chattr('-i', lockOf(dataHome)); } catch { /* not immutable */ } });
    mkdirSync(folderOf(dataHome), { recursive: true, mode: 0o700 });
    const outside = path.join(desktop.work, `outside-${what.replaceAll(' ', '-')}`);
    writeFileSync(outside, 'not the lock');
    make(lockOf(dataHome), outside);

    const a = await desktop.launch({ testHost: true, dataHome });
    await a.loaded();
    const aFirst = await draw(a, 3);
    assert.equal(aFirst.note, canHold ? normalNote : failureNote);
    await sleep(commitDelay);

    const b = await desktop.launch({ testHost: true, dataHome });
    await b.loaded();
    const bStart = await b.evaluate(page);
    assert.equal(bStart.note, failureNote, 'the second window says it does not save');
    const bAfter = await draw(b, 2);
    assert.equal(bAfter.stored, bStart.stored, 'the second window never writes the game');

    const aLast = await draw(a, 1);
    await sleep(commitDelay);
    await closeAll(b, a);

    const found = await nextRun(desktop, dataHome);
    assert.deepEqual(drawn(found.stored), canHold ? drawn(aLast.stored) : [], "the first window's game, or none");
    // Replaced, never followed: what a link pointed to is as it was.
    assert.equal(readFileSync(outside, 'utf8'), 'not the lock');
    if (canHold) assert.ok(lstatSync(lockOf(dataHome)).isFile(), 'a regular file in its place');
    else unchanged(lockOf(dataHome));
  });
}

test('game.lock deleted while the first window runs: a second window still does not save', async () => {
  const dataHome = path.join(desktop.work, 'deleted');
  const a = await desktop.launch({ testHost: true, dataHome });
  await a.loaded();
  await draw(a, 2);
  rmSync(lockOf(dataHome));
  await sleep(commitDelay);

  const b = await desktop.launch({ testHost: true, dataHome });
  await b.loaded();
  const bStart = await b.evaluate(page);
  assert.equal(bStart.note, failureNote);
  assert.equal((await draw(b, 2)).stored, bStart.stored);
  const aLast = await draw(a, 1);
  assert.equal(aLast.note, normalNote);
  await sleep(commitDelay);
  await closeAll(b, a);
  assert.deepEqual(drawn((await nextRun(desktop, dataHome)).stored), drawn(aLast.stored));
});

test('a window opened the moment the one before closes finds its last call and saves', async (t) => {
  const dataHome = path.join(desktop.work, 'reopen');
  const a = await desktop.launch({ testHost: true, dataHome });
  await a.loaded();
  // The last draw just before the close, well inside the engine's commit period.
  const aLast = await draw(a, 3);
  await a.focus();
  a.helpers();
  const closing = Date.now();
  await desktop.key('alt+F4');
  const b = await desktop.launch({ testHost: true, dataHome });
  assert.deepEqual(await a.waitExit(), { code: 0, signal: null });
  t.diagnostic(`the first window's process ended ${Date.now() - closing} ms after the close`);
  await b.loaded();
  t.diagnostic(`the next window's page loaded ${Date.now() - b.startedAt} ms after its start`);
  const bStart = await b.evaluate(page);
  assert.equal(bStart.note, normalNote);
  assert.deepEqual(drawn(bStart.stored), drawn(aLast.stored));
  await closeAll(b);
  await a.kill();
});

test("a stalled engine after the close: the next window waits, then does not save, and the first window's last call stays", async (t) => {
  const dataHome = path.join(desktop.work, 'stalled');
  const a = await desktop.launch({ testHost: true, dataHome });
  await a.loaded();
  await draw(a, 2);
  await sleep(commitDelay);
  const network = descendants(a.pid).find((p) => p.comm.startsWith('WebKitNetwork'));
  assert.ok(network, 'the engine has a network process');
  // The last call, and then the engine stalls before it can commit it.
  const aLast = await draw(a, 1);
  process.kill(network.pid, 'SIGSTOP');
  let b;
  try {
    await a.focus();
    a.helpers();
    await desktop.key('alt+F4');
    // The window goes at once; the host stays for its engine.
    await sleep(300);
    b = await desktop.launch({ testHost: true, dataHome });
    // Its engine starts once it has decided; until then the first keeps the lock.
    await poll(() => descendants(b.pid).some((p) => p.comm.startsWith('WebKitWebProces')), { timeout: 10000, interval: 20, what: "the second window's engine" });
    t.diagnostic(`the second window decided ${Date.now() - b.startedAt} ms after its start`);
    assert.equal(a.child.exitCode, null, 'the first host waits for its engine');
  } finally {
    process.kill(network.pid, 'SIGCONT');
  }
  assert.deepEqual(await a.waitExit(), { code: 0, signal: null });
  await b.loaded();
  const bStart = await b.evaluate(page);
  assert.equal(bStart.note, failureNote);
  assert.equal((await draw(b, 2)).stored, bStart.stored, 'the second window never writes the game');
  await sleep(commitDelay);
  await closeAll(b);
  await a.kill();
  assert.deepEqual(drawn((await nextRun(desktop, dataHome)).stored), drawn(aLast.stored));
});
