// Idle CPU and memory of the real Linux program over a long session: the
// test host under Xvfb with a PulseAudio null sink as its sound output, draws
// made by key presses.
//   1. CPU of the program's process tree (host and the web view's helpers)
//      over an idle spell before the first draw, after one draw, after 75;
//      the sound server's CPU beside it, since a running audio stream keeps
//      it busy too.
//   2. RSS and PSS of the tree after every 75 draws, up to --draws draws,
//      with a reset (the dialog) after every complete game.
//
//   node bench/idle/run.mjs [--idle 60] [--draws 1000] [--program PATH] [--sound pulse|none]
//                           [--accessibility default|none|registry]   (bench/common.mjs)
//   node bench/idle/run.mjs --help
//
// Prints JSON lines as it goes and a summary table at the end. A busy machine
// makes CPU figures noisy: compare runs made one after the other.
import { parseArgs } from 'node:util';
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { accessibilityEnv, answerHelp } from '../common.mjs';
import { startDesktop } from '../../tests/host/harness.mjs';
import { descendants, poll, sleep, track } from '../../tests/desktop.mjs';

answerHelp(import.meta.url);
const { values } = parseArgs({
  options: {
    idle: { type: 'string', default: '60' },
    draws: { type: 'string', default: '1000' },
    program: { type: 'string' },
    // pulse: a PulseAudio null sink; none: no sound server at all, as on a
    // machine whose sound goes straight to the device (or nowhere).
    sound: { type: 'string', default: 'pulse' },
    accessibility: { type: 'string', default: 'default' },
  },
});
const idleSeconds = Number(values.idle);
const totalDraws = Number(values.draws);
if (values.program) process.env.MURBO_BINGO_TESTHOST = path.resolve(values.program);
const ticks = 100; // USER_HZ on Linux

function cpuTicks(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(fields[11]) + Number(fields[12]); // utime + stime
  } catch {
    return null;
  }
}

function memory(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)[1]);
    return { rss: field('Rss'), pss: field('Pss'), anonymous: field('Anonymous') };
  } catch {
    return null;
  }
}

const tree = (pid) => [{ pid, comm: 'host' }, ...descendants(pid)];

/** Per-process and total CPU over `seconds`, as a percentage of one core. */
async function idleCpu(app, pulsePid, seconds) {
  const processes = [...tree(app.pid), ...(pulsePid ? [{ pid: pulsePid, comm: 'pulseaudio' }] : [])];
  const start = new Map(processes.map((p) => [p.pid, cpuTicks(p.pid)]));
  const began = Date.now();
  await sleep(seconds * 1000);
  const elapsed = (Date.now() - began) / 1000;
  const share = {};
  let total = 0;
  for (const p of processes) {
    const a = start.get(p.pid);
    const b = cpuTicks(p.pid);
    if (a === null || b === null) continue;
    const percent = ((b - a) / ticks / elapsed) * 100;
    share[p.comm] = Number(((share[p.comm] ?? 0) + percent).toFixed(2));
    if (p.comm !== 'pulseaudio') total += percent;
  }
  return { program: Number(total.toFixed(2)), ...share };
}

function treeMemory(pid) {
  const each = {};
  let rss = 0;
  let pss = 0;
  let anonymous = 0;
  for (const p of tree(pid)) {
    const m = memory(p.pid);
    if (!m) continue;
    rss += m.rss;
    pss += m.pss;
    anonymous += m.anonymous;
    each[p.comm] = Math.round(m.pss / 1024);
  }
  // Anonymous memory is the process's own (heaps, JIT, caches): it does not
  // move with how many other programs share its libraries, as PSS does.
  return {
    rssMB: Math.round(rss / 1024),
    pssMB: Math.round(pss / 1024),
    anonymousMB: Math.round(anonymous / 1024),
    pssByProcessMB: each,
  };
}

async function startPulse(desktop) {
  const dir = path.join(desktop.work, 'pulse');
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  const socket = path.join(dir, 'native');
  const env = { ...desktop.env, PULSE_SERVER: `unix:${socket}` };
  const server = track(spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '--disable-shm=yes',
    '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    '-L', 'module-null-sink sink_name=murbo rate=48000 channels=2'], { env: desktop.env, stdio: 'ignore' }));
  await poll(() => new Promise((resolve) => {
    const probe = spawn('pactl', ['info'], { env, stdio: 'ignore' });
    probe.on('exit', (code) => resolve(code === 0));
    probe.on('error', () => resolve(false));
  }), { what: 'pulseaudio' });
  return { server, env: { PULSE_SERVER: env.PULSE_SERVER } };
}

async function drawByKeys(desktop, app) {
  const count = () => app.evaluate("return Number(document.getElementById('count').textContent)");
  const before = await count();
  await desktop.key('space');
  await poll(() => app.evaluate("return document.querySelector('.rolling') !== null"), { interval: 20, what: 'the spin' });
  await desktop.key('space');
  return poll(async () => {
    const now = await count();
    return now !== before && now;
  }, { interval: 20, what: 'the reveal' });
}

const log = (line) => console.log(JSON.stringify(line));

const desktop = await startDesktop();
let pulse;
try {
  if (values.sound === 'pulse') pulse = await startPulse(desktop);
  const app = await desktop.launch({ testHost: true, env: { ...pulse?.env, ...accessibilityEnv(desktop, values.accessibility) } });
  await app.loaded();
  await app.focus();
  await sleep(3000); // start-up work settles
  const idle = {};
  idle.beforeFirstDraw = await idleCpu(app, pulse?.server.pid, idleSeconds);
  const audioState = () => app.evaluate('return audio ? audio.state : "no context"');
  idle.beforeFirstDraw.audio = await audioState();
  log({ idle: 'before the first draw', ...idle.beforeFirstDraw });
  await drawByKeys(desktop, app);
  await sleep(8000); // the chime ends, the save is read back, the audio context rests
  idle.afterOneDraw = await idleCpu(app, pulse?.server.pid, idleSeconds);
  idle.afterOneDraw.audio = await audioState();
  log({ idle: 'after one draw', ...idle.afterOneDraw });
  let drawn = 1;
  while (drawn < 75) drawn = await drawByKeys(desktop, app);
  await sleep(8000);
  idle.afterGame = await idleCpu(app, pulse?.server.pid, idleSeconds);
  idle.afterGame.audio = await audioState();
  log({ idle: 'after 75 draws', ...idle.afterGame });

  const curve = [{ draws: 75, ...treeMemory(app.pid) }];
  log(curve[0]);
  let total = 75;
  while (total < totalDraws) {
    if (drawn === 75) {
      await app.evaluate("document.getElementById('reset').click(); document.getElementById('confirm-reset').click();");
      drawn = 0;
    }
    drawn = await drawByKeys(desktop, app);
    total += 1;
    if (total % 75 === 0 || total === totalDraws) {
      await sleep(2000);
      const point = { draws: total, ...treeMemory(app.pid) };
      curve.push(point);
      log(point);
    }
  }
  await app.close();

  console.log('\n| idle spell | program tree CPU (% of a core) | pulseaudio | audio context |');
  console.log('|---|---|---|---|');
  for (const [name, v] of Object.entries(idle)) console.log(`| ${name} | ${v.program} | ${v.pulseaudio ?? '-'} | ${v.audio} |`);
  console.log('\n| draws | tree RSS (MB) | tree PSS (MB) | tree anonymous (MB) | PSS per process (MB) |');
  console.log('|---|---|---|---|---|');
  for (const p of curve) {
    console.log(`| ${p.draws} | ${p.rssMB} | ${p.pssMB} | ${p.anonymousMB} | ${JSON.stringify(p.pssByProcessMB)} |`);
  }
} finally {
  pulse?.server.kill('SIGTERM');
  await desktop.stop();
}
