// The saved game when the disk lets it down, in the real program with the
// web view's storage on disk: a save that never reaches the disk is reported
// on the page within a second, and a start on a full disk stops before the
// web view can destroy the saved game. The faults are made with mounts (a
// read-only bind mount, a small full tmpfs, an ext4 image that turns
// read-only after an error): directly as root, else inside a user and mount
// namespace of our own, where the test runs itself again (all but the ext4
// image, whose loop device needs the real root).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, cpSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assertRefusalShown, startDesktop, poll, sleep } from './harness.mjs';
import { fill, unfill } from './full-disk.mjs';
import { identity } from './harness.mjs';

const here = fileURLToPath(import.meta.url);
const inNamespace = Boolean(process.env.MURBO_STORAGE_FAULTS_NS);
const root = process.getuid?.() === 0;
function namespaceRun() {
  if (root) return null;
  if (spawnSync('unshare', ['--user', '--map-root-user', '--mount', 'true']).status !== 0) return null;
  // Without the test runner's own mark, which would make the inner run skip its tests.
  const env = { ...process.env };
  delete env.NODE_TEST_CONTEXT;
  const inner = spawnSync('unshare', ['--user', '--map-root-user', '--mount', process.execPath, '--test', '--test-reporter=tap', here], {
    encoding: 'utf8',
    env: { ...env, MURBO_STORAGE_FAULTS_NS: '1' },
    maxBuffer: 64 * 1024 * 1024,
  });
  process.stderr.write(inner.stdout + inner.stderr);
  return inner;
}
const outer = namespaceRun();
const skip = root ? false : outer ? 'run inside a user namespace (see its own output above)' : 'needs root or user namespaces (unshare --user --map-root-user --mount) for the mounts that make the faults';
// A loop device and an ext4 mount: the real root only, never a namespace's.
const skipExt4 = skip || (inNamespace ? 'needs the real root for a loop device (ext4 cannot be mounted in a user namespace)' : false);

if (outer) {
  test('the checks that need mounts, in a user namespace', () => {
    const count = (name) => Number(outer.stdout.match(new RegExp(`^# ${name} (\\d+)$`, 'm'))?.[1]);
    assert.equal(outer.status, 0, 'the inner run passed');
    assert.ok(count('pass') > 0, `the inner run ran its tests: ${count('pass')} passed`);
    assert.equal(count('fail'), 0);
  });
}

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
  fill(target);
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
    fill(home);
    const before = snapshot(folderOf(home));
    for (let attempt = 0; attempt < 2; attempt++) {
      const app = await desktop.launch({ dataHome: home, env: { NO_AT_BRIDGE: undefined } });
      assertRefusalShown(app, await app.answerRefusal());
      assert.match(app.stderr, /^Unable to start MURBO BINGO: cannot write to the data folder .*com\.murbo\.bingo.*No space left on device\n$/);
      assert.deepEqual(snapshot(folderOf(home)), before, 'the storage files are untouched');
    }
    // Space freed: the game is there.
    unfill(home);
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

const drawn = (stored) => JSON.parse(stored).drawn;
/** One draw with the draw button (a start and a stop); resolves to the page right after it. */
async function drawOnce(app) {
  await app.evaluate("const b = document.getElementById('draw'); b.click(); b.click();");
  return app.evaluate(page);
}
/** Polls the note for `ms` from `since`: true as soon as it reads the failure text. */
async function failureShownWithin(app, since, ms) {
  while (Date.now() - since <= ms) {
    if ((await app.evaluate(page)).note === failureNote) return true;
    await sleep(20);
  }
  return false;
}

// On a disk that fills right before a draw, the window closed a second later
// had that call only in the engine's memory: the note must have said so by
// then. Several rounds, since a periodic look alone finds the full disk now
// and then by luck.
test('a disk that fills right before a draw: by the close a second later the note says the call is not saved, or it is saved', { skip }, async (t) => {
  const home = path.join(desktop.work, 'fills-before-draw');
  mkdirSync(home);
  mount('-t', 'tmpfs', '-o', 'size=4m,mode=0700', 'tmpfs', home);
  try {
    await savedGame(home);
    for (let round = 0; round < 3; round++) {
      const app = await desktop.launch({ testHost: true, dataHome: home });
      await app.loaded();
      assert.equal((await app.evaluate(page)).note, '自動保存');
      fill(home);
      const drawnAt = Date.now();
      const shown = await drawOnce(app);
      const said = await failureShownWithin(app, drawnAt, 1000);
      t.diagnostic(`round ${round}: the failure note ${said ? `showed within ${Date.now() - drawnAt} ms` : 'did not show within a second'}`);
      assert.deepEqual(await app.close(), { code: 0, signal: null });
      await app.kill();
      unfill(home);
      const next = await desktop.launch({ testHost: true, dataHome: home });
      await next.loaded();
      const found = await next.evaluate(page);
      assert.deepEqual(await next.close(), { code: 0, signal: null });
      await next.kill();
      const kept = drawn(found.stored).length === drawn(shown.stored).length;
      assert.ok(said || kept, `round ${round}: the call ${drawn(shown.stored).at(-1)} was lost while the note said 自動保存`);
      // The next round starts from what is on the disk: the page rewrote it, or the lost call is gone.
    }
  } finally {
    await desktop.stopApps();
    unmount(home);
  }
});

// ext4 mounted with errors=remount-ro refuses every write after an error
// while its free space and its flags (statvfs) still look fine.
test('a file system that turns read-only after an error, with space free: the note says so within a second of the draw, and keeps saying it', { skip: skipExt4 }, async (t) => {
  const home = path.join(desktop.work, 'emergency-ro');
  const image = path.join(desktop.work, 'emergency-ro.ext4');
  mkdirSync(home);
  run('truncate', '-s', '64M', image);
  run('mkfs.ext4', '-q', '-F', image);
  mount('-o', 'loop,errors=remount-ro', image, home);
  try {
    await savedGame(home);
    const app = await desktop.launch({ testHost: true, dataHome: home });
    await app.loaded();
    await drawOnce(app);
    await sleep(1500);
    assert.equal((await app.evaluate(page)).note, '自動保存');

    const device = path.basename(run('findmnt', '-n', '-o', 'SOURCE', home).trim());
    writeFileSync(`/sys/fs/ext4/${device}/trigger_fs_error`, 'murbo test: an error');
    assert.match(run('findmnt', '-n', '-o', 'OPTIONS', home), /emergency_ro|(^|,)ro(,|$)/, 'the file system turned read-only');
    const drawnAt = Date.now();
    const shown = await drawOnce(app);
    assert.equal(shown.count, '4', 'the draw goes on and is shown');
    assert.ok(await failureShownWithin(app, drawnAt, 1000), 'the failure note within a second of the draw');
    t.diagnostic(`the failure note showed ${Date.now() - drawnAt} ms after the draw`);
    // Past two periodic looks, which see room and no read-only flag: the note stays.
    for (let i = 0; i < 7; i++) {
      await sleep(1000);
      assert.equal((await app.evaluate(page)).note, failureNote, `${i + 1} s later`);
    }
    await drawOnce(app);
    await sleep(1500);
    assert.equal((await app.evaluate(page)).note, failureNote, 'a later draw on the same file system');
    assert.deepEqual(await app.close(), { code: 0, signal: null });
  } finally {
    await desktop.stopApps();
    unmount(home);
    rmSync(image, { force: true });
  }
});

// The engine's network process holds local storage; killed right after a
// draw, it takes that save with it, and a new one takes the later saves.
test('after the engine\'s network process is killed, the note says the lost call is not saved, then follows the later saves that are', { skip }, async () => {
  const home = await savedGame(path.join(desktop.work, 'network-killed'));
  const app = await desktop.launch({ testHost: true, dataHome: home });
  await app.loaded();
  await drawOnce(app);
  await sleep(1500);
  const network = app.helpers().find((p) => p.comm.startsWith('WebKitNetwork'));
  assert.ok(network, 'the engine has a network process');
  await drawOnce(app);
  process.kill(network.pid, 'SIGKILL');
  await poll(async () => (await app.evaluate(page)).note === failureNote, { timeout: 5000, interval: 50, what: 'the failure note for the lost call' });

  const later = await drawOnce(app);
  await poll(async () => (await app.evaluate(page)).note === '自動保存', { timeout: 5000, interval: 100, what: 'the normal note once a later draw is saved' });
  await sleep(1500);
  assert.equal((await app.evaluate(page)).note, '自動保存');
  assert.deepEqual(await app.close(), { code: 0, signal: null });
  await app.kill();
  const next = await desktop.launch({ testHost: true, dataHome: home });
  await next.loaded();
  assert.deepEqual(drawn((await next.evaluate(page)).stored), drawn(later.stored), 'what the note called saved is on the disk');
  assert.deepEqual(await next.close(), { code: 0, signal: null });
});
