// Driven by bench/startup/run.sh. For each candidate, RUNS times, in turn:
// start it on the private desktop with fresh data folders, note when its
// page's load finished, wait for it to settle, sum the PSS of its whole
// process tree, then end it.
//   host:     murbo-bingo-testhost; load = WEBKIT_LOAD_FINISHED of the page
//   floor:    bench/startup/floor.c; load = WEBKIT_LOAD_FINISHED of an empty page
//   floor+page: the same program showing dist/ as it is on disk, to tell the
//             page's own cost from the host's
//   chromium: chromium --app on dist/ from a loopback server with the host's
//             policy; load = the navigation's loadEventEnd, read over CDP
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { startDesktop } from '../../tests/host/harness.mjs';
import { poll, sleep, memoryKiB, endTree } from '../../tests/desktop.mjs';
import { chromiumAppArgs } from '../common.mjs';
import { startServer, distDir } from '../../tests/page/harness.mjs';

const runs = Number(process.env.RUNS ?? 7);
const settleMs = Number(process.env.SETTLE_MS ?? 2000);

function lineFrom(child, pattern, timeout = 30000) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`no ${pattern} within ${timeout} ms:\n${text}`)), timeout);
    const onData = (d) => {
      text += d;
      const match = pattern.exec(text);
      if (match) {
        clearTimeout(timer);
        resolve(match);
      }
    };
    child.stdout?.on('data', onData);
    child.stderr?.on('data', onData);
  });
}

async function measureHost(desktop) {
  const app = await desktop.launch({ testHost: true });
  const load = await app.loaded({ timeout: 30000 });
  const startup = load.time_ms - app.startedAt;
  await sleep(settleMs);
  const memory = memoryKiB(app.pid);
  await app.kill();
  return { startup, ...memory };
}

async function measureFloor(desktop, folder) {
  const home = mkdtempSync(path.join(desktop.work, 'floor-'));
  const started = Date.now();
  const child = spawn(process.env.MURBO_BENCH_FLOOR, folder ? [folder] : [], {
    env: { ...desktop.env, XDG_DATA_HOME: path.join(home, 'data'), XDG_CACHE_HOME: path.join(home, 'cache') },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const [, at] = await lineFrom(child, /^load (\d+)$/m);
  const startup = Number(at) - started;
  await sleep(settleMs);
  const memory = memoryKiB(child.pid);
  await endTree(child);
  return { startup, ...memory };
}

async function measureChromium(desktop, server, executable) {
  const profile = mkdtempSync(path.join(desktop.work, 'chromium-'));
  const args = [...chromiumAppArgs(`${server.url}index.html`, profile), '--remote-debugging-port=0'];
  const started = Date.now();
  const child = spawn(executable, args, { env: desktop.env, stdio: ['ignore', 'pipe', 'pipe'] });
  const [, endpoint] = await lineFrom(child, /DevTools listening on (ws:\S+)/);
  const browser = await chromium.connectOverCDP(endpoint);
  const loadEnd = await poll(
    async () => {
      for (const context of browser.contexts()) {
        for (const page of context.pages()) {
          if (!page.url().startsWith(server.url)) continue;
          // Unix milliseconds of the end of the page's load event.
          const end = await page.evaluate(() => performance.timing.loadEventEnd);
          if (end > 0) return end;
        }
      }
      return undefined;
    },
    { timeout: 30000, interval: 50, what: 'the Chromium page load' },
  );
  const startup = loadEnd - started;
  await browser.close().catch(() => {});
  await sleep(settleMs);
  const memory = memoryKiB(child.pid);
  await endTree(child);
  rmSync(profile, { recursive: true, force: true });
  return { startup, ...memory };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const desktop = await startDesktop();
const server = await startServer();
const chromiumPath = process.env.CHROMIUM ?? execFileSync('which', ['chromium'], { encoding: 'utf8' }).trim();
const results = { host: [], floor: [], 'floor+page': [], chromium: [] };
try {
  for (let i = 0; i < runs; i++) {
    results.host.push(await measureHost(desktop));
    results.floor.push(await measureFloor(desktop));
    results['floor+page'].push(await measureFloor(desktop, distDir));
    results.chromium.push(await measureChromium(desktop, server, chromiumPath));
    process.stderr.write(`run ${i + 1}/${runs} done\n`);
  }
} finally {
  await server.close();
  await desktop.stop();
}

console.log(`start-up benchmark, ${runs} runs each, medians (memory ${settleMs} ms after the load)`);
console.log('candidate   start-up to load (ms)   PSS (MiB)   RSS (MiB)   all start-ups (ms)');
for (const [name, list] of Object.entries(results)) {
  const startup = median(list.map((r) => r.startup));
  const pss = median(list.map((r) => r.pss)) / 1024;
  const rss = median(list.map((r) => r.rss)) / 1024;
  console.log(
    `${name.padEnd(10)}  ${startup.toFixed(0).padStart(21)}   ${pss.toFixed(1).padStart(9)}   ${rss.toFixed(1).padStart(9)}   ${list.map((r) => r.startup.toFixed(0)).join(' ')}`,
  );
}
