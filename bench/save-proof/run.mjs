// The cost of proving each save on the disk, in the real Linux program: the
// test host under Xvfb, draws made with the draw button one every --gap
// seconds. Prints, per draw, the CPU time of the host process alone (where
// the proofs are started and answered; their disk work runs on its worker
// threads) and of the whole tree (the web view's helpers too), and the host's
// CPU over an idle spell with no draw, as a share of one core.
//
//   node bench/save-proof/run.mjs [--draws 40] [--gap 1.5] [--idle 30] [--program PATH]
//   node bench/save-proof/run.mjs --help
//
// Compare against a build without the proofs by naming its test host with
// --program; a busy machine makes the figures noisy, so compare runs made one
// after the other.
import { parseArgs } from 'node:util';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { answerHelp } from '../common.mjs';
import { startDesktop } from '../../tests/host/harness.mjs';
import { descendants, sleep } from '../../tests/desktop.mjs';

answerHelp(import.meta.url);
const { values } = parseArgs({
  options: {
    draws: { type: 'string', default: '40' },
    gap: { type: 'string', default: '1.5' },
    idle: { type: 'string', default: '30' },
    program: { type: 'string' },
  },
});
if (values.program) process.env.MURBO_BINGO_TESTHOST = path.resolve(values.program);
const draws = Number(values.draws);
const gapMs = Number(values.gap) * 1000;
const idleSeconds = Number(values.idle);
const ticks = 100; // USER_HZ on Linux

function cpuMs(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return ((Number(fields[11]) + Number(fields[12])) / ticks) * 1000;
  } catch {
    return 0;
  }
}
const treeCpuMs = (pid) => [pid, ...descendants(pid).map((p) => p.pid)].reduce((sum, p) => sum + cpuMs(p), 0);

const desktop = await startDesktop();
try {
  const app = await desktop.launch({ testHost: true, env: { PULSE_SERVER: 'unix:/nonexistent' } });
  await app.loaded();
  await sleep(3000); // start-up work settles

  const idleStart = cpuMs(app.pid);
  await sleep(idleSeconds * 1000);
  const idleShare = ((cpuMs(app.pid) - idleStart) / (idleSeconds * 1000)) * 100;

  const hostStart = cpuMs(app.pid);
  const treeStart = treeCpuMs(app.pid);
  for (let i = 0; i < draws; i++) {
    await app.evaluate("const b = document.getElementById('draw'); b.click(); b.click();");
    await sleep(gapMs);
  }
  const hostPerDraw = (cpuMs(app.pid) - hostStart) / draws;
  const treePerDraw = (treeCpuMs(app.pid) - treeStart) / draws;
  const note = await app.evaluate("return document.getElementById('save-note').textContent");
  await app.close();
  const result = {
    program: process.env.MURBO_BINGO_TESTHOST ?? 'build/linux/bin/murbo-bingo-testhost',
    draws,
    gapSeconds: gapMs / 1000,
    hostCpuMsPerDraw: Number(hostPerDraw.toFixed(2)),
    treeCpuMsPerDraw: Number(treePerDraw.toFixed(2)),
    hostIdleCpuPercent: Number(idleShare.toFixed(3)),
    note,
  };
  console.log(JSON.stringify(result));
} finally {
  await desktop.stop();
}
