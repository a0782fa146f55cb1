// A private desktop for the tests and the benchmarks: Xvfb on a free display
// number, openbox as the window manager, a private D-Bus session, and helpers
// that read windows (xdotool, xprop, xwininfo), capture them (xwd), follow a
// process tree and its memory, and end every process started here.
//
//   const desktop = await startDesktop({ width: 1920, height: 1080 });
//   await desktop.key('space');
//   const image = await desktop.capture();
//   await desktop.stop();
//
// tests/host/harness.mjs adds the program itself (launch, windowOf, …).
import { spawn, execFile } from 'node:child_process';
import { createWriteStream, mkdtempSync, mkdirSync, writeFileSync, rmSync, readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

const execFileP = promisify(execFile);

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

export function exitOf(child) {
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
export function track(child) {
  live.add(child);
  child.once('exit', () => live.delete(child));
  child.once('error', () => live.delete(child));
  return child;
}

export async function terminate(child, graceMs = 2000) {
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

/** The process and every process below it. */
export function tree(pid) {
  return [pid, ...descendants(pid).map((d) => d.pid)];
}

// Summed over the tree: PSS splits shared pages among all their users (so it
// moves with whatever else runs on the machine), RSS counts each process's
// shared libraries in full.
export function memoryKiB(pid) {
  const total = { pss: 0, rss: 0 };
  for (const p of tree(pid)) {
    try {
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      total.pss += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
      total.rss += Number(/^Rss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
    } catch {
      /* ended meanwhile */
    }
  }
  return total;
}

/** Ends `child` (SIGTERM, SIGKILL after 3 s), then whatever it had started. */
export async function endTree(child) {
  const all = descendants(child.pid);
  if (child.exitCode === null && child.signalCode === null) {
    const gone = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
    await gone;
    clearTimeout(timer);
  }
  await sleep(200);
  for (const { pid } of all) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      /* gone */
    }
  }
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

/**
 * Keeps what `stream` writes in `file`, and its first and last `keep` lines for
 * a message: a server that fails can write far more than a message should hold.
 */
export function keepOutput(stream, file, keep = 20) {
  const out = createWriteStream(file);
  const head = [];
  const tail = [];
  let lines = 0;
  let partial = '';
  const add = (line) => {
    lines += 1;
    if (head.length < keep) head.push(line);
    else {
      tail.push(line);
      if (tail.length > keep) tail.shift();
    }
  };
  const onData = (data) => {
    out.write(data);
    const parts = (partial + data).split('\n');
    // A line without an end is kept only so far.
    partial = parts.pop().slice(0, 4096);
    parts.forEach(add);
  };
  stream.on('data', onData);
  return {
    /** The first and last lines, with where the rest is. */
    summary() {
      const all = partial ? [...head, ...tail, partial] : [...head, ...tail];
      const total = lines + (partial ? 1 : 0);
      if (total <= all.length) return all.join('\n');
      const left = total - all.length;
      return [...head, `… ${left} more lines; the whole output is in ${file}`, ...all.slice(head.length)].join('\n');
    },
    /** Stops keeping: the output is then read and dropped, and the file closed. */
    stop() {
      stream.off('data', onData);
      stream.resume();
      out.end();
    },
  };
}

async function startXvfb(width, height) {
  // -displayfd lets the server pick a free display number and tell us.
  const xvfb = track(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  }));
  // Outside the desktop's folder, which goes when the start fails.
  const logs = mkdtempSync(path.join(tmpdir(), 'murbo-xvfb-'));
  const log = keepOutput(xvfb.stderr, path.join(logs, 'xvfb.log'));
  const display = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`Xvfb did not start:\n${log.summary()}`)), 15000);
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(`:${text.trim()}`);
      }
    });
    xvfb.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb exited with ${code}:\n${log.summary()}`));
    });
  });
  // Started: its start-up output is of no more use.
  log.stop();
  rmSync(logs, { recursive: true, force: true });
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
 * Returns { display, env, work, x(), prop(), geometry(), capture(), key(),
 * adopt(), beforeStop(), loseDisplay(), stop() }.
 */
export async function startDesktop({ width = 1920, height = 1080, dbus = true } = {}) {
  const work = mkdtempSync(path.join(tmpdir(), 'murbo-host-'));
  const children = [];
  const stopping = [];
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
      /** Ends `child` with the desktop (and with the test process, should that die first). */
      adopt(child) {
        children.push(track(child));
        return child;
      },
      /** Runs `fn` first when the desktop stops, e.g. to close the programs on it. */
      beforeStop(fn) {
        stopping.push(fn);
      },
      async stop() {
        for (const fn of stopping) await fn();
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
