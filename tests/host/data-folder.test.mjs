// Data folders that pass the write check but could not hold the game, in the
// real program on a private X display: one too long for the web view's
// databases, one that would follow the current folder, one open to others.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, chmodSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { assertRefusalShown, startDesktop } from './harness.mjs';
import { identity } from './harness.mjs';

const root = process.getuid?.() === 0;

let desktop;
before(async () => {
  // D-Bus for the accessibility bus, through which a refusal's dialog is read.
  desktop = await startDesktop();
});
after(async () => {
  await desktop?.stop();
});

const { identifier } = identity;
const game = (app) => app.evaluate("return localStorage.getItem('web-bingo-v1')");

/** A folder path of exactly `length` bytes under `base`, made of components of at most 200. */
function pathOfLength(base, length) {
  let result = base;
  while (result.length < length) {
    const room = length - result.length - 1;
    // Never leave a last component too short to exist as "/x".
    const part = room > 200 ? Math.min(200, room - 2) : room;
    result += `/${'d'.repeat(part)}`;
  }
  assert.equal(result.length, length);
  return result;
}

/** Starts the test host, stores `value` as the game, closes it; resolves when its helpers are gone. */
async function saveGame(options, value) {
  const app = await desktop.launch({ testHost: true, ...options });
  await app.loaded();
  await app.evaluate(`localStorage.setItem('web-bingo-v1', ${JSON.stringify(value)}); return null`);
  assert.deepEqual(await app.close(), { code: 0, signal: null });
  await app.kill();
}

async function readGame(options) {
  const app = await desktop.launch({ testHost: true, ...options });
  await app.loaded();
  const value = await game(app);
  assert.deepEqual(await app.close(), { code: 0, signal: null });
  await app.kill();
  return value;
}

test('a data folder too long for the web view\'s storage is refused at start; one at the limit keeps the game', async () => {
  let limit;
  // The lengths of XDG_DATA_HOME tried when every save was lost.
  for (const length of [470, 500]) {
    const dataHome = pathOfLength(path.join(desktop.work, 'long'), length);
    const app = await desktop.launch({ dataHome, env: { NO_AT_BRIDGE: undefined } });
    assertRefusalShown(app, await app.answerRefusal());
    const folder = `${dataHome}/${identifier}`;
    const said = /^Unable to start MURBO BINGO: the data folder (.+) is too long for the web view's storage \((\d+) bytes; at most (\d+)\)\n$/.exec(app.stderr);
    assert.ok(said, app.stderr);
    assert.deepEqual([said[1], Number(said[2])], [folder, folder.length]);
    limit = Number(said[3]);
    assert.ok(limit < folder.length);
    assert.equal(existsSync(dataHome), false, 'nothing is made for a refused folder');
  }
  // The longest folder the program accepts really holds the game from run to run.
  const dataHome = pathOfLength(path.join(desktop.work, 'limit'), limit - identifier.length - 1);
  mkdirSync(dataHome, { recursive: true });
  assert.equal(`${dataHome}/${identifier}`.length, limit);
  await saveGame({ dataHome }, '{"drawn":[7,1]}');
  assert.equal(await readGame({ dataHome }), '{"drawn":[7,1]}');
});

test('an existing data folder open to others is made private at start, its game kept', async () => {
  const dataHome = path.join(desktop.work, 'shared');
  const folder = path.join(dataHome, identifier);
  mkdirSync(dataHome, { recursive: true });
  await saveGame({ dataHome }, '{"drawn":[4]}');
  chmodSync(dataHome, 0o755);
  chmodSync(folder, 0o755);
  const app = await desktop.launch({ testHost: true, dataHome });
  await app.loaded();
  assert.equal(statSync(folder).mode & 0o7777, 0o700);
  assert.equal(statSync(dataHome).mode & 0o7777, 0o755, 'the folders above it are the user\'s business');
  assert.equal(await game(app), '{"drawn":[4]}');
  assert.deepEqual(await app.close(), { code: 0, signal: null });
});

// The user database is the system's own file: the program runs in a mount
// namespace of its own where a copy, naming a fresh home folder for this
// user, is bound over /etc/passwd. That needs root, as CI runs.
test('with HOME empty or relative the game is under the home folder of the user database, wherever the program starts',
  { skip: root ? false : 'needs root to show the program another user database' }, async () => {
    const accountHome = path.join(desktop.work, 'account-home');
    mkdirSync(accountHome);
    const uid = String(process.getuid());
    const passwd = readFileSync('/etc/passwd', 'utf8').split('\n').map((line) => {
      const fields = line.split(':');
      if (fields[2] !== uid) return line;
      fields[5] = accountHome;
      return fields.join(':');
    });
    const passwdCopy = path.join(desktop.work, 'passwd');
    writeFileSync(passwdCopy, passwd.join('\n'));
    const prefix = ['unshare', '--mount', '--propagation', 'private', 'sh', '-c',
      `mount --bind '${passwdCopy}' /etc/passwd && exec "$0" "$@"`];
    const starts = [
      { HOME: '' },
      { HOME: 'home/op' },
      { HOME: '.' },
      { HOME: '', XDG_DATA_HOME: 'share' },
    ];
    const cwds = starts.map((_, i) => {
      const cwd = path.join(desktop.work, `cwd-${i}`);
      mkdirSync(cwd);
      return cwd;
    });
    const options = (i) => ({ prefix, cwd: cwds[i], env: { XDG_DATA_HOME: undefined, ...starts[i] } });
    await saveGame(options(0), '{"drawn":[9,8]}');
    for (let i = 1; i < starts.length; i++) {
      assert.equal(await readGame(options(i)), '{"drawn":[9,8]}', JSON.stringify(starts[i]));
    }
    assert.ok(existsSync(path.join(accountHome, '.local/share', identifier)));
    for (const cwd of cwds) assert.deepEqual(readdirSync(cwd), [], `nothing under ${cwd}`);
  });
