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
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync, readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const execFileP = promisify(execFile);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export const programPath = path.resolve(root, process.env.MURBO_BINGO ?? 'build/linux/bin/murbo-bingo');
export const testHostPath = path.resolve(
  root,
  process.env.MURBO_BINGO_TESTHOST ?? path.join(path.dirname(programPath), 'murbo-bingo-testhost'),
);

export const dragSourcePath = path.resolve(
  root,
  process.env.MURBO_DRAG_SOURCE ?? path.join(path.dirname(testHostPath), 'murbo-drag-source'),
);

/** The main window's red, #BD2035. */
export const pageRed = [189, 32, 53];

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls `probe` until it returns a value other than undefined/null/false, or throws on timeout. */
export async function poll(probe, { timeout = 15000, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined && value !== null && value !== false) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await sleep(interval);
  }
}

function exitOf(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve({ code: child.exitCode, signal: child.signalCode });
    else child.once('exit', (code, signal) => resolve({ code, signal }));
  });
}

// Whatever the harness started and has not ended yet. Should the test process
// die on an uncaught error, these still go with it instead of lingering.
const live = new Set();
process.once('exit', () => {
  for (const child of live) child.kill('SIGKILL');
});
function track(child) {
  live.add(child);
  child.once('exit', () => live.delete(child));
  child.once('error', () => live.delete(child));
  return child;
}

async function terminate(child, graceMs = 2000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const done = exitOf(child);
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), graceMs);
  await done;
  clearTimeout(timer);
}

/** Every process below `pid` (children, grandchildren, …), as {pid, ppid, comm}. */
export function descendants(pid) {
  const table = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const comm = stat.slice(stat.indexOf('(') + 1, close);
      const ppid = Number(stat.slice(close + 2).split(' ')[1]);
      table.push({ pid: Number(name), ppid, comm });
    } catch {
      /* the process ended while we looked */
    }
  }
  const found = [];
  const queue = [pid];
  while (queue.length) {
    const parent = queue.shift();
    for (const entry of table) {
      if (entry.ppid === parent) {
        found.push(entry);
        queue.push(entry.pid);
      }
    }
  }
  return found;
}

// Openbox with the bindings the tests use and nothing that animates.
const openboxConfig = `<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <theme><animateIconify>no</animateIconify></theme>
  <desktops><number>1</number></desktops>
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
    <keybind key="W-Down"><action name="Unmaximize"/></keybind>
    <keybind key="W-Up"><action name="Maximize"/></keybind>
    <keybind key="W-f"><action name="ToggleFullscreen"/></keybind>
  </keyboard>
</openbox_config>
`;

async function startXvfb(width, height) {
  // -displayfd lets the server pick a free display number and tell us.
  const xvfb = track(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  }));
  let log = '';
  xvfb.stderr.on('data', (d) => (log += d));
  const display = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`Xvfb did not start:\n${log}`)), 15000);
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(`:${text.trim()}`);
      }
    });
    xvfb.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb exited with ${code}:\n${log}`));
    });
  });
  return { xvfb, display };
}

async function startDbus(env) {
  const bus = track(spawn('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
    env,
  }));
  const address = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('dbus-daemon did not start')), 10000);
    bus.stdout.on('data', (d) => {
      text += d;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(text.trim().split('\n')[0]);
      }
    });
    bus.once('exit', () => reject(new Error('dbus-daemon exited')));
  });
  return { bus, address };
}

/**
 * A private desktop. options: width, height (of the screen), dbus (default true).
 * Returns { display, env, launch(), x(), windowOf(), … , stop() }.
 */
export async function startDesktop({ width = 1920, height = 1080, dbus = true } = {}) {
  const work = mkdtempSync(path.join(tmpdir(), 'murbo-host-'));
  const children = [];
  const apps = [];
  try {
    const { xvfb, display } = await startXvfb(width, height);
    children.push(xvfb);
    const home = path.join(work, 'home');
    const runtime = path.join(work, 'runtime');
    mkdirSync(home, { recursive: true });
    mkdirSync(runtime, { recursive: true, mode: 0o700 });
    const env = {
      PATH: process.env.PATH,
      LANG: 'C.UTF-8',
      DISPLAY: display,
      HOME: home,
      XDG_RUNTIME_DIR: runtime,
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
      NO_AT_BRIDGE: '1',
    };
    // Sanitizer builds of the program are run with the caller's settings.
    for (const name of ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS']) {
      if (process.env[name]) env[name] = process.env[name];
    }
    if (dbus) {
      const { bus, address } = await startDbus(env);
      children.push(bus);
      env.DBUS_SESSION_BUS_ADDRESS = address;
    }
    const rc = path.join(work, 'openbox-rc.xml');
    writeFileSync(rc, openboxConfig);
    const wm = track(spawn('openbox', ['--config-file', rc], { stdio: 'ignore', env }));
    children.push(wm);
    // A stuck X client fails its test instead of hanging the run.
    const x = (command, args) => execFileP(command, args, { env, encoding: 'utf8', maxBuffer: 64 << 20, timeout: 15000 });
    await poll(async () => (await x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'])).stdout.includes('window id'), {
      what: 'openbox',
    });

    const desktop = {
      display,
      env,
      work,
      /** Runs an X client (xprop, xdotool, …) on this display; resolves to its standard output. */
      async x(command, ...args) {
        return (await x(command, args)).stdout;
      },
      /**
       * Starts the program (or, with testHost, the test host) with fresh XDG
       * folders unless dataHome is given. options: testHost, args, dataHome, env
       * (a value of undefined removes the variable), cwd, prefix (a command that
       * execs the program in the same process, e.g. ['sh', '-c', 'ulimit -v 1000000 && exec "$0" "$@"']).
       */
      async launch({ testHost = false, args = [], dataHome, env: extra = {}, cwd, prefix = [] } = {}) {
        const data = dataHome ?? mkdtempSync(path.join(work, 'data-'));
        const binary = testHost ? testHostPath : programPath;
        const [command, ...rest] = [...prefix, binary, ...args];
        const app = new App(this, command, rest, { ...env, XDG_DATA_HOME: data, ...extra }, cwd);
        app.dataHome = data;
        apps.push(app);
        return app;
      },
      /** The program's visible top-level window, as a decimal X id. */
      async windowOf(pid, { timeout = 20000 } = {}) {
        return poll(
          async () => {
            const { stdout } = await x('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).catch(() => ({
              stdout: '',
            }));
            for (const id of stdout.split('\n').filter(Boolean)) {
              const name = (await x('xprop', ['-id', id, '_NET_WM_NAME'])).stdout;
              if (name.includes('"MURBO BINGO"')) return id;
            }
            return undefined;
          },
          { timeout, interval: 20, what: `the window of process ${pid}` },
        );
      },
      /** Ends the X server at once, as a crashed or killed display does. */
      loseDisplay() {
        xvfb.kill('SIGKILL');
        return exitOf(xvfb);
      },
      async prop(window, atom) {
        return (await x('xprop', ['-id', window, atom])).stdout;
      },
      /** Position and size of a window's client area, in screen pixels. */
      async geometry(window) {
        const out = (await x('xwininfo', ['-id', window])).stdout;
        const field = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)[1]);
        return {
          x: field('Absolute upper-left X'),
          y: field('Absolute upper-left Y'),
          width: field('Width'),
          height: field('Height'),
          mapped: out.includes('IsViewable'),
        };
      },
      /** Contents of a window (or the root) as {width, height, rgb(x, y)}. */
      async capture(window = 'root') {
        const args = window === 'root' ? ['-root', '-silent'] : ['-id', window, '-silent'];
        const { stdout } = await execFileP('xwd', args, { env, encoding: 'buffer', maxBuffer: 64 << 20, timeout: 15000 });
        return parseXwd(stdout);
      },
      /** Sends keys through XTEST to whatever has the focus, e.g. key('alt+F4'). */
      async key(...keys) {
        await x('xdotool', ['key', '--delay', '30', ...keys]);
      },
      /**
       * Drags `file` with the mouse from a window of its own onto the middle of
       * `window` and drops it there; resolves to what the drag source saw,
       * "drop accepted" or "drop refused <result>".
       */
      async dragFile(file, window) {
        const source = track(spawn(dragSourcePath, [file], { env, stdio: ['ignore', 'pipe', 'pipe'] }));
        children.push(source);
        let said = '';
        source.stdout.on('data', (d) => (said += d));
        try {
          const from = await poll(async () => {
            const ids = await x('xdotool', ['search', '--onlyvisible', '--name', '^drag source$']).catch(() => ({ stdout: '' }));
            return ids.stdout.trim().split('\n').filter(Boolean)[0];
          }, { what: 'the drag source window' });
          const a = await this.geometry(from);
          const b = await this.geometry(window);
          const [x0, y0, x1, y1] = [a.x + a.width / 2, a.y + a.height / 2, b.x + b.width / 2, b.y + b.height / 2];
          await x('xdotool', ['mousemove', String(x0), String(y0), 'mousedown', '1']);
          // Small steps first, past GTK's drag threshold, then across to the target.
          for (let i = 1; i <= 20; i++) {
            const t = i / 20;
            await x('xdotool', ['mousemove', String(Math.round(x0 + (x1 - x0) * t)), String(Math.round(y0 + (y1 - y0) * t))]);
            await sleep(20);
          }
          await sleep(300);
          await x('xdotool', ['mouseup', '1']);
          return (await poll(() => said.includes('\n') && said.trim(), { what: 'the end of the drag' })).split('\n')[0];
        } finally {
          await terminate(source);
        }
      },
      /** Ends every program launched on this desktop (and what they started). */
      async stopApps() {
        for (const app of apps) await app.kill();
      },
      async stop() {
        await this.stopApps();
        for (const child of children.reverse()) await terminate(child);
        rmSync(work, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
      },
    };
    return desktop;
  } catch (error) {
    for (const child of children.reverse()) await terminate(child);
    rmSync(work, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    throw error;
  }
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

/** Decodes an X window dump (ZPixmap, 24/32-bit TrueColor) into pixels. */
export function parseXwd(buffer) {
  const u32 = (i) => buffer.readUInt32BE(i * 4);
  const headerSize = u32(0);
  const format = u32(2);
  const width = u32(4);
  const height = u32(5);
  const byteOrder = u32(7); // 0 LSBFirst, 1 MSBFirst
  const bitsPerPixel = u32(11);
  const bytesPerLine = u32(12);
  const masks = [u32(14), u32(15), u32(16)];
  const colormapEntries = u32(19);
  if (format !== 2 || (bitsPerPixel !== 32 && bitsPerPixel !== 24)) {
    throw new Error(`unsupported xwd image: format ${format}, ${bitsPerPixel} bits per pixel`);
  }
  const data = headerSize + colormapEntries * 12;
  const shifts = masks.map((m) => Math.log2(m & -m));
  const bytes = bitsPerPixel / 8;
  const pixel = (x, y) => {
    const at = data + y * bytesPerLine + x * bytes;
    let value = 0;
    for (let k = 0; k < bytes; k++) {
      const b = buffer[at + (byteOrder === 0 ? k : bytes - 1 - k)];
      value += b * 2 ** (8 * k);
    }
    return masks.map((m, i) => Math.floor((value & m) / 2 ** shifts[i]) & 0xff);
  };
  return { width, height, rgb: pixel };
}

/** Share of sampled pixels in `image` within `tolerance` of `colour` ([r,g,b]), sampling every `step` px. */
export function shareOf(image, colour, { tolerance = 8, step = 8, region } = {}) {
  const { x0 = 0, y0 = 0, x1 = image.width, y1 = image.height } = region ?? {};
  let hits = 0;
  let total = 0;
  for (let y = y0; y < y1; y += step) {
    for (let x = x0; x < x1; x += step) {
      const [r, g, b] = image.rgb(x, y);
      total++;
      if (Math.abs(r - colour[0]) <= tolerance && Math.abs(g - colour[1]) <= tolerance && Math.abs(b - colour[2]) <= tolerance) hits++;
    }
  }
  return total ? hits / total : 0;
}
