// The saved game when the disk lets it down, in the real program with the
// web view's storage on disk: a save that never reaches the disk is reported
// on the page, and a start on a full disk stops before the web view can
// destroy the saved game. The faults are made with mounts (a read-only bind
// mount, a small full tmpfs), which needs root, as CI runs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, cpSync } from 'node:fs';
import path from 'node:path';
import { assertRefusalShown, startDesktop, poll, sleep } from './harness.mjs';
import { identity } from './harness.mjs';

const root = process.getuid?.() === 0;
const skip = root ? false : 'needs root for the mounts that make the faults';

let desktop;
const mounts = [];
before(async () => {
  if (root) desktop = await startDesktop();
});
after(async () => {
  // The programs first (they hold files on the mounts), then the mounts.
  try {
    await desktop?.stopApps();
  } finally {
    for (const target of [...mounts].reverse()) unmount(target);
    await desktop?.stop();
  }
});

const run = (command, ...args) => execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
function mount(...args) {
  const target = args.at(-1);
  run('mount', ...args);
  mounts.push(target);
}
function unmount(target) {
  const at = mounts.indexOf(target);
  if (at >= 0) mounts.splice(at, 1);
  try {
    run('umount', target);
  } catch {
    run('umount', '-l', target);
  }
}
function readOnlyBind(target) {
  mount('--bind', target, target);
  run('mount', '-o', 'remount,bind,ro', target);
}
/** A tmpfs of `size` at `target`, filled to the last byte. */
function fullTmpfs(target, size, keep = () => {}) {
  mount('-t', 'tmpfs', '-o', `size=${size},mode=0700`, 'tmpfs', target);
  keep(target);
  const free = Number(run('df', '--output=avail', '-B1', target).trim().split('\n').at(-1));
  if (free > 0) run('fallocate', '-l', String(free), path.join(target, 'filler'));
  // fallocate may leave a few pages; take them with small writes.
  try {
    run('dd', 'if=/dev/zero', `of=${path.join(target, 'filler-rest')}`, 'bs=4k');
  } catch {
    /* dd stops with "no space left", which is the point */
  }
}

const failureNote = 'この環境では自動保存できません';
const page = `return {
  stored: localStorage.getItem('web-bingo-v1'),
  count: document.getElementById('count').textContent,
  note: document.getElementById('save-note').textContent,
};`;
const folderOf = (dataHome) => path.join(dataHome, identity.identifier);
const storageOf = (dataHome) => path.join(folderOf(dataHome), 'localstorage');
const databaseOf = (dataHome) => path.join(storageOf(dataHome), 'murbo_localhost_0.localstorage');

/** A first run that leaves the two-draw game [1, 2] on disk. */
async function savedGame(dataHome) {
  const app = await desktop.launch({ testHost: true, dataHome });
  await app.loaded();
  await app.evaluate(`localStorage.setItem('web-bingo-v1', '{"drawn":[1,2]}');`);
  assert.deepEqual(await app.close(), { code: 0, signal: null });
  // The web view's helpers commit and tidy the storage after the host has gone: wait for them.
  await app.kill();
  assert.ok(existsSync(databaseOf(dataHome)), `the storage database is where the faults expect it: ${readdirSync(storageOf(dataHome))}`);
  return app.dataHome;
}

async function drawByKeys(app) {
  const before = (await app.evaluate(page)).count;
  await app.focus();
  await desktop.key('space');
  await poll(() => app.evaluate("return document.querySelector('.rolling') !== null"), { what: 'the spin' });
  await desktop.key('space');
  await poll(async () => (await app.evaluate(page)).count !== before, { what: 'the reveal' });
}

// [fault, how it is made on the saved game's data folder, how it is undone]
const faults = [
  ['the storage folder cannot be written', (home) => readOnlyBind(storageOf(home)), (home) => unmount(storageOf(home))],
  ['the database is read-only', (home) => readOnlyBind(databaseOf(home)), (home) => unmount(databaseOf(home))],
  ['the database path is a folder', (home) => {
    for (const name of readdirSync(storageOf(home))) rmSync(path.join(storageOf(home), name), { force: true });
    mkdirSync(databaseOf(home));
  }, () => {}],
  ['the storage folder is on a full disk', (home) => {
    const storage = storageOf(home);
    // Only the database itself on the small disk: fold its journal in first, as a clean close does.
    run('python3', '-c', 'import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); c.execute("PRAGMA wal_checkpoint(TRUNCATE)"); c.close()', databaseOf(home));
    renameSync(storage, `${storage}.kept`);
    mkdirSync(storage);
    fullTmpfs(storage, '64k', (target) => cpSync(`${storage}.kept`, target, { recursive: true }));
  }, (home) => unmount(storageOf(home))],
];

test('a draw whose save reaches the disk keeps the normal note and is there in the next run', { skip }, async () => {
  const home = await savedGame(path.join(desktop.work, 'fine'));
  const app = await desktop.launch({ testHost: true, dataHome: home });
  await app.loaded();
  await drawByKeys(app);
  // Well past the read-back.
  await sleep(2500);
  const now = await app.evaluate(page);
  assert.equal(now.note, '自動保存');
  assert.equal(now.count, '3');
  assert.deepEqual(await app.close(), { code: 0, signal: null });
  const next = await desktop.launch({ testHost: true, dataHome: home });
  await next.loaded();
  assert.equal((await next.evaluate(page)).stored, now.stored);
  assert.deepEqual(await next.close(), { code: 0, signal: null });
});

for (const [fault, make, undo] of faults) {
  test(`a save that the storage does not keep is reported on the page: ${fault}`, { skip }, async () => {
    const home = await savedGame(path.join(desktop.work, fault.replaceAll(' ', '-')));
    make(home);
    try {
      const app = await desktop.launch({ testHost: true, dataHome: home });
      await app.loaded();
      assert.equal((await app.evaluate(page)).note, "自動保存");
      await drawByKeys(app);
      // The draw is on screen whatever the storage did; the note follows once the save is read back.
      const shown = await app.evaluate(page);
      await poll(async () => (await app.evaluate(page)).note === failureNote, { timeout: 5000, what: `the note "${failureNote}"` });
      assert.equal((await app.evaluate(page)).count, shown.count);
      assert.deepEqual(await app.close(), { code: 0, signal: null });
    } finally {
      undo(home);
    }
  });
}

/** Every file under `folder` with its bytes' hash, for an exact before/after comparison. */
function snapshot(folder) {
  const files = {};
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const full = path.join(dir, name);
      if (statSync(full).isDirectory()) walk(full);
      else files[path.relative(folder, full)] = createHash('sha256').update(readFileSync(full)).digest('hex');
    }
  };
  walk(folder);
  return files;
}

test('a start on a full disk fails with exit code 101 and leaves the saved game as it was', { skip }, async () => {
  const home = path.join(desktop.work, 'full-disk');
  mkdirSync(home);
  // The whole user data folder on a small disk: a game, then the disk fills up.
  mount('-t', 'tmpfs', '-o', 'size=2m', 'tmpfs', home);
  try {
    await savedGame(home);
    const free = Number(run('df', '--output=avail', '-B1', home).trim().split('\n').at(-1));
    run('fallocate', '-l', String(free), path.join(home, 'filler'));
    try {
      run('dd', 'if=/dev/zero', `of=${path.join(home, 'filler-rest')}`, 'bs=4k');
    } catch {
      /* full */
    }
    const before = snapshot(folderOf(home));
    for (let attempt = 0; attempt < 2; attempt++) {
      const app = await desktop.launch({ dataHome: home, env: { NO_AT_BRIDGE: undefined } });
      assertRefusalShown(app, await app.answerRefusal());
      assert.match(app.stderr, /^Unable to start MURBO BINGO: cannot write to the data folder .*com\.murbo\.bingo.*No space left on device\n$/);
      assert.deepEqual(snapshot(folderOf(home)), before, 'the storage files are untouched');
    }
    // Space freed: the game is there.
    rmSync(path.join(home, 'filler'));
    rmSync(path.join(home, 'filler-rest'), { force: true });
    const app = await desktop.launch({ testHost: true, dataHome: home });
    await app.loaded();
    assert.equal((await app.evaluate(page)).stored, '{"drawn":[1,2]}');
    assert.equal((await app.evaluate(page)).count, '2');
    assert.deepEqual(await app.close(), { code: 0, signal: null });
    assert.deepEqual(readdirSync(folderOf(home)).filter((name) => name.startsWith('.murbo-write-check')), [], 'the check leaves no file');
  } finally {
    unmount(home);
  }
});
