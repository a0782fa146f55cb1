// What the user sees, measured on the screen: driven by bench/screen/run.sh.
// On one private X server (Xvfb, openbox, D-Bus, a PulseAudio null sink) it
// starts each candidate in turn, cold (fresh data and cache folders) and then
// warm (the same folders again), and reads the screen through frames.c:
//   red window     the first frame with a patch of the window's red (or the page)
//   first content  the first frame with the page's own colours in it
//   fully drawn    the last frame change before the screen stays still
//   memory         RSS and PSS summed over the whole process tree, 5 s after the start
//   idle CPU       CPU time of the tree over a still page, before any sound and after
//   key → screen   from the key sent through XTEST to the first changed frame:
//                  the first press of a run (starts the first spin), later
//                  presses that start a spin, and presses that reveal a number
//   pop frames     distinct frames in the 420 ms after a reveal (its animation)
// Candidates: host (the program), floor (a bare WebKitGTK program, floor.c, on
// the same page from disk), chromium (Debian's Chromium --app on the page from
// a loopback server with the host's policy); optionally other builds of the
// program (OTHERS), to weigh a change, and each of them in several
// accessibility set-ups (ACCESSIBILITY, bench/common.mjs).
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import path from 'node:path';
import { startDesktop } from '../../tests/host/harness.mjs';
import { poll, sleep, tree, memoryKiB, endTree, track } from '../../tests/desktop.mjs';
import { accessibilityEnv, chromiumAppArgs } from '../common.mjs';
import { startServer, distDir } from '../../tests/page/harness.mjs';

const env = process.env;
const short = env.SHORT === '1';
const rounds = Number(env.RUNS ?? (short ? 1 : 7));
const cycles = Number(env.CYCLES ?? (short ? 2 : 3)); // spin and reveal pairs in the warm run
const [width, height] = (env.SCREEN ?? '1920x1080').split('x').map(Number);
const idleMs = Number(env.IDLE_MS ?? (short ? 1000 : 3000));
const quietMs = Number(env.QUIET_MS ?? (short ? 1000 : 1500));
const memoryAtMs = 5000;
const out = env.MURBO_BENCH_OUT ?? 'build/bench';
const clockTicks = 100; // USER_HZ on Linux

// ---- The process tree --------------------------------------------------------

/** CPU seconds used so far by each process of the tree, by pid. */
function cpuTimes(pid) {
  const times = new Map();
  for (const p of tree(pid)) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      times.set(p, (Number(fields[11]) + Number(fields[12])) / clockTicks);
    } catch {
      /* ended meanwhile */
    }
  }
  return times;
}

/** Share of one core the tree uses over `ms` of doing nothing. */
async function idleCpu(pid, ms) {
  const before = cpuTimes(pid);
  const started = Date.now();
  await sleep(ms);
  const after = cpuTimes(pid);
  let used = 0;
  for (const [p, t] of after) used += t - (before.get(p) ?? 0);
  return (100 * used) / ((Date.now() - started) / 1000);
}

// ---- Helpers: the watcher and the sound server ------------------------------

function lineReader(stream) {
  let buffer = '';
  const lines = [];
  const waiting = [];
  stream.on('data', (d) => {
    buffer += d;
    let nl;
    while ((nl = buffer.indexOf('\n')) >= 0) {
      const line = buffer.slice(0, nl);
      buffer = buffer.slice(nl + 1);
      if (waiting.length) waiting.shift()(line);
      else lines.push(line);
    }
  });
  return () => (lines.length ? Promise.resolve(lines.shift()) : new Promise((resolve) => waiting.push(resolve)));
}

async function startWatcher(desktop) {
  const child = spawn(env.MURBO_BENCH_FRAMES, [], { env: desktop.env, stdio: ['pipe', 'pipe', 'inherit'] });
  const next = lineReader(child.stdout);
  const ready = await next();
  if (!ready.startsWith('ready')) throw new Error(`frames: ${ready}`);
  return {
    async ask(command) {
      child.stdin.write(`${command}\n`);
      return (await next()).split(' ');
    },
    stop() {
      child.stdin.end('quit\n');
    },
  };
}

/** A PulseAudio server with one null sink, so the engines have a real audio output to start. */
async function startSound(desktop) {
  const dir = path.join(desktop.work, 'pulse');
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  const server = `unix:${path.join(dir, 'native')}`;
  const child = track(spawn(
    'pulseaudio',
    ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '--disable-shm=yes',
      '-L', `module-native-protocol-unix socket=${path.join(dir, 'native')} auth-anonymous=1`,
      '-L', 'module-null-sink sink_name=bench'],
    { env: desktop.env, stdio: 'ignore' },
  ));
  await poll(
    () =>
      new Promise((resolve) => {
        const probe = spawn('pactl', ['info'], { env: { ...desktop.env, PULSE_SERVER: server }, stdio: 'ignore' });
        probe.on('exit', (code) => resolve(code === 0));
        probe.on('error', () => resolve(false));
      }),
    { what: 'pulseaudio' },
  );
  return { server, stop: () => child.kill('SIGTERM') };
}

// ---- Candidates ----------------------------------------------------------------

function candidates(server) {
  const list = {
    host: (home) => [env.MURBO_BINGO, [], home],
    floor: (home) => [env.MURBO_BENCH_FLOOR, [distDir], home],
    chromium: (home) => [
      env.CHROMIUM ?? '/usr/bin/chromium',
      [...chromiumAppArgs(`${server.url}index.html`, path.join(home, 'profile')), '--start-maximized'],
      home,
    ],
  };
  // Other builds of the program, to weigh a change: OTHERS="before=/path/to/murbo-bingo,…".
  for (const entry of (env.OTHERS ?? '').split(',').filter(Boolean)) {
    const [name, binary] = entry.split('=');
    list[name] = (home) => [path.resolve(binary), [], home];
  }
  const only = env.CANDIDATES?.split(',');
  const chosen = Object.entries(list).filter(([name]) => !only || only.includes(name));
  // ACCESSIBILITY="none,registry": each candidate once in each of these set-ups
  // (bench/common.mjs), as "name/mode", interleaved like the others.
  const modes = env.ACCESSIBILITY?.split(',').filter(Boolean);
  if (!modes) return Object.fromEntries(chosen);
  return Object.fromEntries(
    chosen.flatMap(([name, command]) => modes.map((mode) => [`${name}/${mode}`, (home) => [...command(home), mode]])),
  );
}

async function measure(desktop, watcher, sound, command, { presses }) {
  const [binary, args, home, accessibility] = command;
  const runEnv = {
    ...desktop.env,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    PULSE_SERVER: sound.server,
    ...accessibilityEnv(desktop, accessibility),
  };
  const answer = watcher.ask(`launch 30000 ${quietMs}`);
  const started = Date.now();
  const child = spawn(binary, args, { env: runEnv, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  child.stderr.on('data', (d) => (log += d));
  const result = {};
  try {
    const [, first, last, , red] = await answer;
    if (first === 'timeout') throw new Error(`${binary} showed no page within 30 s:\n${log}`);
    result.first = Number(first) - started;
    result.drawn = Number(last) - started;
    result.red = Number(red) - started;
    await sleep(Math.max(0, started + memoryAtMs - Date.now()));
    Object.assign(result, memoryKiB(child.pid));
    result.idle = await idleCpu(child.pid, idleMs);
    result.keys = [];
    for (let i = 0; i < presses; i++) {
      const reveal = i % 2 === 1;
      const [, sent, changed, frames] = await watcher.ask(`key space ${reveal ? 'yellow' : 'any'} 3000 420`);
      if (sent === 'timeout') throw new Error(`${binary}: press ${i + 1} changed nothing on screen within 3 s`);
      result.keys.push({ reveal, ms: Number(changed) - Number(sent), frames: Number(frames) });
      await sleep(reveal ? 1500 : 700);
    }
    if (presses > 0) result.idleAfterSound = await idleCpu(child.pid, idleMs);
  } finally {
    await endTree(child);
  }
  return result;
}

// ---- Figures ----------------------------------------------------------------------

const median = (values) => {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  if (!sorted.length) return NaN;
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const spread = (values) => {
  const v = values.filter((x) => Number.isFinite(x));
  return v.length > 1 ? `${Math.min(...v).toFixed(0)}–${Math.max(...v).toFixed(0)}` : '';
};

function figures(list) {
  const warm = list.map((r) => r.warm);
  const cold = list.map((r) => r.cold);
  const keysOf = (pick) => warm.flatMap((r) => r.keys.filter(pick));
  return {
    'red window, cold (ms)': cold.map((r) => r.red),
    'first content, cold (ms)': cold.map((r) => r.first),
    'fully drawn, cold (ms)': cold.map((r) => r.drawn),
    'red window, warm (ms)': warm.map((r) => r.red),
    'first content, warm (ms)': warm.map((r) => r.first),
    'fully drawn, warm (ms)': warm.map((r) => r.drawn),
    'key → screen, first press, cold (ms)': cold.map((r) => r.keys[0]?.ms),
    'key → screen, first press, warm (ms)': warm.map((r) => r.keys[0]?.ms),
    'key → screen, spin start (ms)': keysOf((k, i) => !k.reveal && i > 0).map((k) => k.ms),
    'key → screen, reveal (ms)': keysOf((k) => k.reveal).map((k) => k.ms),
    'reveal pop, frames in 420 ms': keysOf((k) => k.reveal).map((k) => k.frames),
    'tree RSS at 5 s, warm (MiB)': warm.map((r) => r.rss / 1024),
    'tree PSS at 5 s, warm (MiB)': warm.map((r) => r.pss / 1024),
    'idle CPU, before sound (% of a core)': warm.map((r) => r.idle),
    'idle CPU, after sound (% of a core)': warm.map((r) => r.idleAfterSound),
  };
}

// ---- The run -----------------------------------------------------------------------

const load = [loadavg()[0]];
const desktop = await startDesktop({ width, height });
const server = await startServer();
let sound;
let watcher;
let grabMs;
const results = {};
try {
  sound = await startSound(desktop);
  watcher = await startWatcher(desktop);
  grabMs = Number((await watcher.ask('rate'))[1]);
  const all = candidates(server);
  const names = Object.keys(all);
  for (const name of names) results[name] = [];
  for (let round = 0; round < rounds; round++) {
    // A different order each round, so no candidate always follows the same one.
    const order = names.map((_, i) => names[(i + round) % names.length]);
    for (const name of order) {
      const home = mkdtempSync(path.join(desktop.work, `${name.replace(/\//g, '-')}-`));
      const command = all[name](home);
      const cold = await measure(desktop, watcher, sound, command, { presses: 1 });
      // The cold run's press saved a spin that was never drawn: nothing; the warm run starts the same page.
      const warm = await measure(desktop, watcher, sound, command, { presses: cycles * 2 });
      results[name].push({ cold, warm });
      rmSync(home, { recursive: true, force: true });
    }
    load.push(loadavg()[0]);
    process.stderr.write(`round ${round + 1}/${rounds} done (load ${loadavg()[0].toFixed(1)})\n`);
  }
} finally {
  watcher?.stop();
  sound?.stop();
  await server.close();
  await desktop.stop();
}

const table = Object.fromEntries(Object.entries(results).map(([name, list]) => [name, figures(list)]));
const names = Object.keys(table);
const rows = Object.keys(table[names[0]]);
const peers = names.filter((n) => n === 'floor' || n === 'chromium');
const programs = names.filter((n) => !peers.includes(n));
const cpus = (await import('node:os')).cpus().length;
const lines = [
  `screen benchmark: ${rounds} interleaved rounds on ${width}×${height}, ${cycles} spin/reveal pairs per warm run; ` +
    `load average ${Math.min(...load).toFixed(1)}–${Math.max(...load).toFixed(1)} on ${cpus} CPUs; ` +
    `one screen read takes ${grabMs.toFixed(1)} ms, polled every ${Math.max(grabMs, Number(env.FRAME_MS ?? 10)).toFixed(0)} ms`,
  'median [min–max]',
  '',
  `| | ${names.join(' | ')} |`,
  `|---|${names.map(() => '---|').join('')}`,
];
for (const row of rows) {
  const cells = names.map((n) => {
    const values = table[n][row];
    const m = median(values);
    return Number.isFinite(m) ? `${m.toFixed(row.includes('CPU') ? 1 : 0)} [${spread(values)}]` : '—';
  });
  lines.push(`| ${row} | ${cells.join(' | ')} |`);
}
const pairs = programs.flatMap((p) => peers.map((q) => [p, q]));
if (pairs.length) {
  lines.push('', 'ratios of the medians', '', `| | ${pairs.map(([p, q]) => `${p} ÷ ${q}`).join(' | ')} |`, `|---|${pairs.map(() => '---|').join('')}`);
  for (const row of rows) {
    const cells = pairs.map(([p, q]) => {
      const r = median(table[p][row]) / median(table[q][row]);
      return Number.isFinite(r) ? `${r.toFixed(2)}×` : '—';
    });
    lines.push(`| ${row} | ${cells.join(' | ')} |`);
  }
}
console.log(lines.join('\n'));
mkdirSync(out, { recursive: true });
writeFileSync(path.join(out, 'screen-results.json'), JSON.stringify({ width, height, rounds, load, results }, null, 1));
