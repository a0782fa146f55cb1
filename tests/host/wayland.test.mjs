// The program under Wayland, on a headless weston of its own with one small
// output: the window's app id, as the program's own protocol log
// (WAYLAND_DEBUG) says it sent it, is the desktop file's name, so docks find
// the entry and its icon; full screen covers the output.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, existsSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { programPath, testHostPath, poll } from './harness.mjs';
import { shippedFile } from './harness.mjs';

const work = mkdtempSync(path.join(tmpdir(), 'murbo-wayland-'));
const runtime = path.join(work, 'runtime');
const socket = `murbo-test-${process.pid}`;
let weston;
let westonLog = '';

before(async () => {
  mkdirSync(runtime, { mode: 0o700 });
  weston = spawn('weston', ['--backend=headless-backend.so', `--socket=${socket}`, '--width=640', '--height=480', '--idle-time=0'], {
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

const output = { width: 640, height: 480 };

/** The environment of a Wayland client on this weston, with a home of its own. */
function clientEnv(name) {
  const home = path.join(work, name);
  mkdirSync(home);
  return {
    PATH: process.env.PATH,
    LANG: 'C.UTF-8',
    HOME: home,
    XDG_RUNTIME_DIR: runtime,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_DATA_HOME: path.join(home, 'data'),
    WAYLAND_DISPLAY: socket,
    GDK_BACKEND: 'wayland',
    NO_AT_BRIDGE: '1',
  };
}

test('the Wayland app id is the name of the desktop file', async () => {
  const desktopFiles = readdirSync(shippedFile('')).filter((name) => name.endsWith('.desktop'));
  assert.equal(desktopFiles.length, 1, `one desktop file: ${desktopFiles}`);
  const desktopId = desktopFiles[0].slice(0, -'.desktop'.length);

  const app = spawn(programPath, [], {
    env: { ...clientEnv('app-id'), WAYLAND_DEBUG: 'client' },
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

test('under Wayland the page shows, and full screen covers an output smaller than the window\'s minimum', async () => {
  const host = spawn(testHostPath, [], { env: clientEnv('full-screen'), stdio: ['pipe', 'pipe', 'pipe'] });
  let out = '';
  let log = '';
  host.stdout.on('data', (d) => (out += d));
  host.stderr.on('data', (d) => (log += d));
  host.stdin.on('error', () => {});
  const exited = new Promise((resolve) => host.once('exit', (code, signal) => resolve({ code, signal })));
  let next = 1;
  // The test host runs each line's body in the page and answers with its id.
  const evaluate = async (body) => {
    const id = next++;
    host.stdin.write(`${JSON.stringify({ id, body })}\n`);
    const answer = await poll(() => out.split('\n').filter(Boolean).map((line) => {
      try {
        return JSON.parse(line);
      } catch {
        return {};
      }
    }).find((m) => m.id === id), { what: `the answer to ${body}\n${log.slice(-2000)}` });
    assert.ok(answer.ok, answer.error);
    return answer.value;
  };
  try {
    await poll(() => out.includes('"event":"load"'), { what: `the page's load\n${log.slice(-2000)}`, timeout: 20000 });
    assert.equal(await evaluate("return document.getElementById('count').textContent"), '0');
    assert.equal(await evaluate('return await __HOST__.hostWindow().applyFullScreen(true)'), null);
    const viewport = await poll(async () => {
      const size = await evaluate('return [innerWidth, innerHeight]');
      return size[0] === output.width && size[1] === output.height && size;
    }, { what: 'the page to fill the output', timeout: 5000 }).catch(() => evaluate('return [innerWidth, innerHeight]'));
    assert.deepEqual(viewport, [output.width, output.height]);
    assert.equal(await evaluate('return await __HOST__.hostWindow().queryFullScreen()'), true);
  } finally {
    host.kill('SIGTERM');
  }
  assert.deepEqual(await exited, { code: 0, signal: null });
});
