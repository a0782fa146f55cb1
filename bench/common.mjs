// What both benchmarks share: Chromium's app-mode command line, and a
// program's whole process tree (WebKit's web and network processes, Chromium's
// renderers, GPU and utility processes): its memory, its end.
import { readFileSync } from 'node:fs';
import { descendants, sleep } from '../tests/host/harness.mjs';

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

/** Chromium as an app window on `url`, with its own profile and nothing that calls out. */
export function chromiumAppArgs(url, profile) {
  return [
    `--app=${url}`,
    `--user-data-dir=${profile}`,
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--password-store=basic',
    '--autoplay-policy=no-user-gesture-required',
    ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
  ];
}
