// The program under Wayland, on a headless weston of its own: the window's
// app id, as the program's own protocol log (WAYLAND_DEBUG) says it sent
// it, is the desktop file's name, so docks find the entry and its icon.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, existsSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { programPath, poll } from './harness.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const work = mkdtempSync(path.join(tmpdir(), 'murbo-wayland-'));
const runtime = path.join(work, 'runtime');
const socket = `murbo-test-${process.pid}`;
let weston;
let westonLog = '';

before(async () => {
  mkdirSync(runtime, { mode: 0o700 });
  weston = spawn('weston', ['--backend=headless-backend.so', `--socket=${socket}`, '--width=1280', '--height=800', '--idle-time=0'], {
    env: { PATH: process.env.PATH, XDG_RUNTIME_DIR: runtime, HOME: work },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  weston.stdout.on('data', (d) => (westonLog += d));
  weston.stderr.on('data', (d) => (westonLog += d));
  await poll(() => {
    assert.equal(weston.exitCode, null, `weston exited:\n${westonLog}`);
    return existsSync(path.join(runtime, socket));
  }, { what: `weston's socket\n${westonLog}` });
});

after(async () => {
  if (weston && weston.exitCode === null) {
    const gone = new Promise((resolve) => weston.once('exit', resolve));
    weston.kill('SIGTERM');
    await gone;
  }
  rmSync(work, { recursive: true, force: true });
});

test('the Wayland app id is the name of the desktop file', async () => {
  const desktopFiles = readdirSync(path.join(root, 'packaging/linux')).filter((name) => name.endsWith('.desktop'));
  assert.equal(desktopFiles.length, 1, `one desktop file: ${desktopFiles}`);
  const desktopId = desktopFiles[0].slice(0, -'.desktop'.length);

  const home = path.join(work, 'home');
  mkdirSync(home);
  const app = spawn(programPath, [], {
    env: {
      PATH: process.env.PATH,
      LANG: 'C.UTF-8',
      HOME: home,
      XDG_RUNTIME_DIR: runtime,
      XDG_DATA_HOME: path.join(home, 'data'),
      WAYLAND_DISPLAY: socket,
      GDK_BACKEND: 'wayland',
      WAYLAND_DEBUG: 'client',
      NO_AT_BRIDGE: '1',
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  app.stderr.on('data', (d) => (log += d));
  const exited = new Promise((resolve) => app.once('exit', (code, signal) => resolve({ code, signal })));
  try {
    // The toplevel's requests, as the client library printed them.
    const ids = await poll(() => {
      assert.equal(app.exitCode, null, `the program exited:\n${log.slice(-4000)}`);
      const found = [...log.matchAll(/-> xdg_toplevel@\d+\.set_app_id\("([^"]*)"\)/g)].map((m) => m[1]);
      return found.length > 0 && log.includes('set_title("MURBO BINGO")') && found;
    }, { what: 'the toplevel\'s app id', timeout: 20000 });
    assert.deepEqual([...new Set(ids)], [desktopId]);
  } finally {
    app.kill('SIGTERM');
  }
  // A session end closes the window as the user would.
  assert.deepEqual(await exited, { code: 0, signal: null });
});
