// What one number change costs the web process while a number spins: minor
// page faults, CPU time, and the size of the update it sends to the window
// (the engine paints each update into a fresh shared-memory buffer of the
// damaged rectangle; strace shows its size). Also the CPU and faults of a
// whole reveal (the pop). Builds are interleaved, on one private Xvfb screen.
//
//   node bench/screen/spin.mjs [--screen 3840x2160] [--rounds 2] [--seconds 3]
//        [--build name=path/to/murbo-bingo-testhost …] [--css name=TEXT …] [--script name=TEXT …]
//
// --build weighs other test-host builds (default: the build tree's); --css and
// --script add a candidate: the first build with a style sheet TEXT added to
// its page, or the script TEXT run in it once loaded (both, for one name), to
// weigh a change before making it. strace is optional: without it the update
// sizes are left out.
import { parseArgs } from 'node:util';
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { answerHelp } from '../common.mjs';
import { startDesktop, sleep, poll, shareOf, pageRed, testHostPath } from '../../tests/host/harness.mjs';

answerHelp(import.meta.url);
const { values } = parseArgs({
  options: {
    screen: { type: 'string', default: '3840x2160' },
    rounds: { type: 'string', default: '2' },
    seconds: { type: 'string', default: '3' },
    build: { type: 'string', multiple: true, default: [] },
    css: { type: 'string', multiple: true, default: [] },
    script: { type: 'string', multiple: true, default: [] },
  },
});
const [width, height] = values.screen.split('x').map(Number);
const builds = values.build.length ? values.build.map((b) => b.split('=')) : [['host', testHostPath]];
const candidates = builds.map(([name, bin]) => ({ name, bin: path.resolve(bin) }));
for (const [kind, list] of [['css', values.css], ['script', values.script]]) {
  for (const option of list) {
    const at = option.indexOf('=');
    const name = option.slice(0, at);
    let candidate = candidates.find((c) => c.name === name);
    if (!candidate) candidates.push((candidate = { name, bin: candidates[0].bin }));
    candidate[kind] = option.slice(at + 1);
  }
}
const strace = spawnSync('strace', ['-V']).status === 0;

/** Minor faults and CPU seconds of a process so far. */
function usage(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return { faults: Number(f[7]), cpu: (Number(f[11]) + Number(f[12])) / 100 };
}

async function measure(desktop, candidate, work) {
  // sh execs the build in its place: the same process, whatever test host the harness names.
  const app = await desktop.launch({ testHost: true, prefix: ['sh', '-c', `exec "${candidate.bin}"`, 'sh'] });
  try {
    await app.loaded({ timeout: 30000 });
    const window = await app.window();
    await poll(async () => shareOf(await desktop.capture(window), pageRed, { tolerance: 20 }) < 0.9, { timeout: 30000, what: 'the page' });
    if (candidate.css) {
      await app.evaluate(`const s = document.createElement('style'); s.textContent = ${JSON.stringify(candidate.css)}; document.head.append(s);`);
    }
    if (candidate.script) await app.evaluate(candidate.script);
    await sleep(1000);
    const [web] = app.webProcesses();
    await app.evaluate(`window.benchChanges = 0;
      new MutationObserver(() => window.benchChanges++).observe(document.getElementById('number'), { childList: true, subtree: true, characterData: true });
      draw();`);
    await sleep(500);
    const log = path.join(work, `strace-${candidate.name}`);
    const tracer = strace ? spawn('strace', ['-f', '-e', 'trace=ftruncate', '-o', log, '-p', String(web.pid)], { stdio: 'ignore' }) : null;
    if (tracer) await sleep(500);
    const a = usage(web.pid);
    const changes0 = await app.evaluate('return window.benchChanges;');
    const started = Date.now();
    await sleep(Number(values.seconds) * 1000);
    const b = usage(web.pid);
    const seconds = (Date.now() - started) / 1000;
    const changes = (await app.evaluate('return window.benchChanges;')) - changes0;
    tracer?.kill('SIGINT');
    await sleep(300);
    const sizes = tracer ? [...readFileSync(log, 'utf8').matchAll(/ftruncate\(\d+, (\d+)/g)].map((m) => Number(m[1])) : [];
    // The spin's stop, then four more draws: the reveal and its pop, each.
    let revealFaults = 0;
    let revealCpu = 0;
    for (let i = 0; i < 5; i++) {
      if (i > 0) {
        await app.evaluate('draw();');
        await sleep(700);
      }
      const before = usage(web.pid);
      await app.evaluate('draw();');
      await sleep(600);
      const after = usage(web.pid);
      revealFaults += after.faults - before.faults;
      revealCpu += after.cpu - before.cpu;
    }
    const common = sizes.sort((x, y) => x - y)[sizes.length >> 1];
    return {
      faults: (b.faults - a.faults) / changes,
      ms: (1000 * (b.cpu - a.cpu)) / changes,
      core: (100 * (b.cpu - a.cpu)) / seconds,
      update: common ? `${(common / 4 / 1e6).toFixed(2)} Mpx` : '—',
      revealFaults: revealFaults / 5,
      revealMs: (1000 * revealCpu) / 5,
    };
  } finally {
    await app.kill();
  }
}

const desktop = await startDesktop({ width, height });
const results = Object.fromEntries(candidates.map((c) => [c.name, []]));
try {
  for (let round = 0; round < Number(values.rounds); round++) {
    for (const candidate of candidates) results[candidate.name].push(await measure(desktop, candidate, desktop.work));
    process.stderr.write(`round ${round + 1}/${values.rounds} done\n`);
  }
} finally {
  await desktop.stop();
}
const range = (list, key, digits = 0) => {
  const v = list.map((r) => r[key]);
  const lo = Math.min(...v).toFixed(digits);
  const hi = Math.max(...v).toFixed(digits);
  return lo === hi ? lo : `${lo}–${hi}`;
};
console.log(`per number change while spinning, and per reveal, web process, ${width}×${height} (min–max of ${values.rounds} rounds)\n`);
console.log('| | faults per change | CPU per change (ms) | CPU while spinning (% of a core) | update | faults per reveal | CPU per reveal (ms) |');
console.log('|---|---|---|---|---|---|---|');
for (const [name, list] of Object.entries(results)) {
  console.log(`| ${name} | ${range(list, 'faults')} | ${range(list, 'ms', 1)} | ${range(list, 'core')} | ${list[0].update} | ${range(list, 'revealFaults')} | ${range(list, 'revealMs')} |`);
}
