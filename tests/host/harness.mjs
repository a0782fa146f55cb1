// Runs the real Linux host on a private X display: Xvfb on a free display
// number, openbox as the window manager, a private D-Bus session, and the
// program with its own temporary HOME and XDG folders. Reads the window
// through xdotool, xprop and xwininfo, captures it with xwd, and ends every
// process it started.
//
//   const desktop = await startDesktop();
//   const app = await desktop.launch({ testHost: true });
//   await app.waitForEvent((e) => e.event === 'load');
//   await app.evaluate('return document.title');
//   await app.close();          // Alt+F4 through the window manager
//   await desktop.stop();
//
// MURBO_BINGO names the program (default build/linux/bin/murbo-bingo);
// MURBO_BINGO_TESTHOST the test host (default: murbo-bingo-testhost beside it).
// `identity` and `shippedFile()` read what the build that made the program
// wrote (build/<tree>/identity/identity.json, build/<tree>/packaging/);
// MURBO_BUILD_TREE names that tree when the program is elsewhere.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import {
  startDesktop as startBareDesktop,
  descendants,
  exitOf,
  poll,
  sleep,
  terminate,
  track,
} from '../desktop.mjs';

export { descendants, parseXwd, poll, shareOf, sleep } from '../desktop.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export const programPath = path.resolve(root, process.env.MURBO_BINGO ?? 'build/linux/bin/murbo-bingo');
export const testHostPath = path.resolve(
  root,
  process.env.MURBO_BINGO_TESTHOST ?? path.join(path.dirname(programPath), 'murbo-bingo-testhost'),
);

const buildTree = path.resolve(root, process.env.MURBO_BUILD_TREE ?? path.dirname(path.dirname(programPath)));
/** The program's identity as its build wrote it: identifier, version, names. */
export const identity = JSON.parse(readFileSync(path.join(buildTree, 'identity/identity.json'), 'utf8'));
/** A file the build generated to ship beside the program (the desktop entry, …). */
export const shippedFile = (name) => path.join(buildTree, 'packaging', name);

export const dragSourcePath = path.resolve(
  root,
  process.env.MURBO_DRAG_SOURCE ?? path.join(path.dirname(testHostPath), 'murbo-drag-source'),
);

/** The main window's red, #BD2035. */
export const pageRed = [189, 32, 53];
const execFileP = promisify(execFile);
const readDialogPath = path.join(root, 'tests/host/read_dialog.py');

/**
 * A private desktop (tests/desktop.mjs) with the program on it.
 * options: width, height (of the screen), dbus (default true).
 * Returns the desktop with launch(), windowOf(), dragFile() and stopApps() added.
 */
export async function startDesktop(options) {
  const desktop = await startBareDesktop(options);
  const apps = [];
  desktop.beforeStop(() => desktop.stopApps());
  return Object.assign(desktop, {
    /**
     * Starts the program (or, with testHost, the test host) with fresh XDG
     * folders unless dataHome is given. options: testHost, args, dataHome, env
     * (a value of undefined removes the variable), cwd, prefix (a command that
     * execs the program in the same process, e.g. ['sh', '-c', 'ulimit -v 1000000 && exec "$0" "$@"']).
     */
    async launch({ testHost = false, args = [], dataHome, env: extra = {}, cwd, prefix = [] } = {}) {
      const data = dataHome ?? mkdtempSync(path.join(desktop.work, 'data-'));
      const [command, ...rest] = [...prefix, testHost ? testHostPath : programPath, ...args];
      const app = new App(desktop, command, rest, { ...desktop.env, XDG_DATA_HOME: data, ...extra }, cwd);
      app.dataHome = data;
      apps.push(app);
      return app;
    },
    /** The program's visible top-level window, as a decimal X id. */
    async windowOf(pid, { timeout = 20000 } = {}) {
      return poll(
        async () => {
          const ids = await desktop.x('xdotool', 'search', '--onlyvisible', '--pid', String(pid)).catch(() => '');
          for (const id of ids.split('\n').filter(Boolean)) {
            const name = await desktop.x('xprop', '-id', id, '_NET_WM_NAME');
            if (name.includes('"MURBO BINGO"')) return id;
          }
          return undefined;
        },
        { timeout, interval: 20, what: `the window of process ${pid}` },
      );
    },
    /**
     * Drags `file` with the mouse from a window of its own onto the middle of
     * `window` and drops it there; resolves to what the drag source saw,
     * "drop accepted" or "drop refused <result>".
     */
    async dragFile(file, window) {
      const source = desktop.adopt(spawn(dragSourcePath, [file], { env: desktop.env, stdio: ['ignore', 'pipe', 'pipe'] }));
      let said = '';
      source.stdout.on('data', (d) => (said += d));
      try {
        const from = await poll(async () => {
          const ids = await desktop.x('xdotool', 'search', '--onlyvisible', '--name', '^drag source$').catch(() => '');
          return ids.trim().split('\n').filter(Boolean)[0];
        }, { what: 'the drag source window' });
        const a = await desktop.geometry(from);
        const b = await desktop.geometry(window);
        const [x0, y0, x1, y1] = [a.x + a.width / 2, a.y + a.height / 2, b.x + b.width / 2, b.y + b.height / 2];
        await desktop.x('xdotool', 'mousemove', String(x0), String(y0), 'mousedown', '1');
        // Small steps first, past GTK's drag threshold, then across to the target.
        for (let i = 1; i <= 20; i++) {
          const t = i / 20;
          await desktop.x('xdotool', 'mousemove', String(Math.round(x0 + (x1 - x0) * t)), String(Math.round(y0 + (y1 - y0) * t)));
          await sleep(20);
        }
        await sleep(300);
        await desktop.x('xdotool', 'mouseup', '1');
        return (await poll(() => said.includes('\n') && said.trim(), { what: 'the end of the drag' })).split('\n')[0];
      } finally {
        await terminate(source);
      }
    },
    /** Ends every program launched on this desktop (and what they started). */
    async stopApps() {
      for (const app of apps) await app.kill();
    },
  });
}

/** The refusal's line is on standard error alone, and in a modal error dialog titled MURBO BINGO with OK. */
export function assertRefusalShown(app, { exit, dialog, wmName }) {
  assert.deepEqual(exit, { code: 101, signal: null });
  const lines = app.stderr.split('\n').filter(Boolean);
  assert.equal(lines.length, 1, app.stderr);
  assert.ok(wmName.includes(`"${identity.product_name}"`), wmName);
  assert.deepEqual([dialog.name, dialog.role], ['Error', 'alert'], `an error message dialog: ${JSON.stringify(dialog)}`);
  assert.deepEqual([dialog.labels.filter(Boolean), dialog.buttons], [[lines[0]], ['OK']]);
}

/** One run of the program. Collects its output; the test host's JSON lines become events. */
class App {
  constructor(desktop, binary, args, env, cwd) {
    this.desktop = desktop;
    this.binary = binary;
    this.stdout = '';
    this.stderr = '';
    this.events = [];
    this.waiters = [];
    this.nextId = 1;
    this.pending = new Map();
    this.startedAt = Date.now();
    this.seen = new Map();
    this.child = track(spawn(binary, args, { env, cwd, stdio: ['pipe', 'pipe', 'pipe'] }));
    this.pid = this.child.pid;
    // A program that cannot be started fails the test that wanted it, with the reason.
    const failed = new Promise((resolve) => {
      this.child.once('error', (error) => {
        this.stderr += `cannot start ${binary}: ${error.message}\n`;
        resolve({ code: null, signal: null, error: error.message });
      });
    });
    this.exited = Promise.race([exitOf(this.child), failed]);
    this.child.stdin.on('error', () => {});
    let buffer = '';
    this.child.stdout.on('data', (data) => {
      this.stdout += data;
      buffer += data;
      let newline;
      while ((newline = buffer.indexOf('\n')) >= 0) {
        const line = buffer.slice(0, newline);
        buffer = buffer.slice(newline + 1);
        this.onLine(line);
      }
    });
    this.child.stderr.on('data', (data) => (this.stderr += data));
    this.exited.then(() => {
      for (const [, { reject }] of this.pending) reject(new Error(`program exited\n${this.stderr}`));
      this.pending.clear();
      for (const waiter of this.waiters) waiter.reject(new Error(`program exited before the event\n${this.stderr}`));
      this.waiters = [];
    });
  }

  onLine(line) {
    let message;
    try {
      message = JSON.parse(line);
    } catch {
      return;
    }
    if (message.id !== undefined && this.pending.has(message.id)) {
      const { resolve, reject } = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (message.ok) resolve(message.value);
      else reject(new Error(`script failed: ${message.error}`));
      return;
    }
    if (message.event) {
      this.events.push(message);
      this.waiters = this.waiters.filter((waiter) => {
        if (waiter.index > this.events.length - 1 || !waiter.predicate(message)) return true;
        waiter.resolve(message);
        return false;
      });
    }
  }

  /** Resolves with the first event (from index `after` on) that satisfies `predicate`. */
  waitForEvent(predicate, { after = 0, timeout = 20000 } = {}) {
    const seen = this.events.slice(after).find(predicate);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const waiter = { predicate, index: after, resolve, reject };
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== waiter);
        reject(new Error(`timed out waiting for an event; got ${JSON.stringify(this.events)}\n${this.stderr}`));
      }, timeout);
      waiter.resolve = (value) => (clearTimeout(timer), resolve(value));
      waiter.reject = (error) => (clearTimeout(timer), reject(error));
      this.waiters.push(waiter);
    });
  }

  /** Waits for the page's load (the test host only). */
  loaded(options) {
    return this.waitForEvent((e) => e.event === 'load', options);
  }

  /** Runs `body` in the page as an async function (test host only); resolves to its JSON value. */
  evaluate(body, { timeout = 10000 } = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`script ${id} did not answer`));
      }, timeout);
      this.pending.set(id, {
        resolve: (v) => (clearTimeout(timer), resolve(v)),
        reject: (e) => (clearTimeout(timer), reject(e)),
      });
      this.child.stdin.write(`${JSON.stringify({ id, body })}\n`);
    });
  }

  window(options) {
    return this.desktop.windowOf(this.pid, options);
  }

  /** Gives the window the focus, so keys from key() reach the page. */
  async focus() {
    const window = await this.window();
    await this.desktop.x('xdotool', 'windowfocus', '--sync', window).catch(() => {});
    return window;
  }

  /**
   * Presses `key` on the focused window until `done()` holds, and returns what
   * it returned. The window manager now and then misses a press that comes
   * while it is still settling the window; one that worked shows well within
   * `wait`, so a retry never undoes it, even for a key that toggles.
   */
  async pressUntil(key, done, { what = `the effect of ${key}`, wait = 3000, attempts = 5 } = {}) {
    for (let attempt = 1; ; attempt++) {
      await this.focus();
      await this.desktop.key(key);
      const result = await poll(done, { timeout: wait }).catch(() => false);
      if (result) return result;
      if (attempt >= attempts) throw new Error(`${what}: ${key} was pressed ${attempts} times without it`);
    }
  }

  /** Every process this run has started so far (WebKit's among them), remembered for kill(). */
  helpers() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      for (const p of descendants(this.pid)) this.seen.set(p.pid, p);
    }
    return [...this.seen.values()];
  }

  /** The WebKit web content processes of this run, as {pid, comm}. */
  webProcesses() {
    this.helpers();
    return descendants(this.pid).filter((p) => p.comm.startsWith('WebKitWebProces'));
  }

  /** Closes the window as a user does (Alt+F4 through the window manager); resolves to the exit. */
  async close({ timeout = 15000 } = {}) {
    await this.focus();
    this.helpers();
    await this.desktop.key('alt+F4');
    return this.waitExit({ timeout });
  }

  /**
   * For a start refused with an error dialog: reads the dialog as a screen
   * reader does (AT-SPI: the program must run on a desktop with D-Bus and be
   * launched with env { NO_AT_BRIDGE: undefined }) and by its X window's
   * name, answers OK with Return, and resolves to
   * { exit, dialog: { name, role, labels, buttons }, wmName }.
   */
  async answerRefusal({ timeout = 20000 } = {}) {
    const read = execFileP('/usr/bin/python3', [readDialogPath, String(this.pid), String(timeout / 1000)], {
      env: this.desktop.env,
      encoding: 'utf8',
      timeout: timeout + 5000,
    });
    const window = await poll(
      async () => {
        const ids = await this.desktop.x('xdotool', 'search', '--onlyvisible', '--pid', String(this.pid), '--name', `^${identity.product_name}$`).catch(() => '');
        return ids.split('\n').filter(Boolean)[0];
      },
      { timeout, interval: 50, what: `the error dialog of process ${this.pid}` },
    );
    const dialog = JSON.parse((await read).stdout);
    const wmName = await this.desktop.prop(window, 'WM_NAME');
    await this.desktop.x('xdotool', 'windowactivate', '--sync', window);
    await this.desktop.key('Return');
    return { exit: await this.waitExit({ timeout }), dialog, wmName };
  }

  async waitExit({ timeout = 15000 } = {}) {
    let timer;
    const limit = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`program still running after ${timeout} ms\n${this.stderr}`)), timeout);
    });
    try {
      return await Promise.race([this.exited, limit]);
    } finally {
      clearTimeout(timer);
    }
  }

  /** Ends the run and whatever it started that is still there. */
  async kill() {
    const helpers = this.helpers();
    await terminate(this.child);
    // WebKit's processes end by themselves once the program has gone; give them a moment.
    // Same pid and same name: never a process that merely reused a number.
    const alive = () =>
      helpers.filter(({ pid, comm }) => {
        try {
          return readFileSync(`/proc/${pid}/stat`, 'utf8').includes(`(${comm})`);
        } catch {
          return false;
        }
      });
    await poll(() => alive().length === 0, { timeout: 3000, what: 'helpers' }).catch(() => {});
    for (const { pid } of alive()) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        /* already gone */
      }
    }
  }
}
