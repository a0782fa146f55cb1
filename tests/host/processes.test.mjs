// What the program starts on its behalf, in the real program under a fresh X
// server with no session bus (so its libraries start one, and the
// accessibility bus with it): every such process begins with the session-end
// signals unblocked, and none of them outlives the run and its display.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { startDesktop, descendants, poll, sleep } from './harness.mjs';

// SIGHUP, SIGINT and SIGTERM, as bits of /proc/PID/status's masks.
const sessionEnd = (1n << 0n) | (1n << 1n) | (1n << 14n);

const pids = () => readdirSync('/proc').filter((n) => /^\d+$/.test(n)).map(Number);
const read = (pid, file) => {
  try {
    return readFileSync(`/proc/${pid}/${file}`, 'utf8');
  } catch {
    return null;
  }
};
const commOf = (pid) => {
  const stat = read(pid, 'stat');
  return stat && stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
};
const parentOf = (pid) => {
  const stat = read(pid, 'stat');
  return stat && Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
};
const stateOf = (pid) => {
  const stat = read(pid, 'stat');
  return stat && stat[stat.lastIndexOf(')') + 2];
};
const blocked = (pid) => BigInt(`0x${/^SigBlk:\s+([0-9a-f]+)$/m.exec(read(pid, 'status') ?? '')?.[1] ?? '0'}`);
const command = (pid) => (read(pid, 'cmdline') ?? '').replaceAll('\0', ' ').trim();

test('no process of a run has the session-end signals blocked, and none is left once the run and its display are gone', async (t) => {
  const desktop = await startDesktop({ dbus: false });
  const before = new Set(pids());
  const run = new Map();
  // Everything started for this display since the program began, except this
  // test's own tools (xdotool, xprop), which are its children.
  const look = () => {
    for (const pid of pids()) {
      if (before.has(pid) || run.has(pid) || parentOf(pid) === process.pid) continue;
      if ((read(pid, 'environ') ?? '').split('\0').includes(`DISPLAY=${desktop.display}`)) {
        run.set(pid, { comm: commOf(pid), command: command(pid), blocked: blocked(pid) });
      }
    }
  };
  // Same number and name, not yet ended: never a process that merely reused the number.
  const alive = () => [...run].filter(([pid, p]) => commOf(pid) === p.comm && stateOf(pid) !== 'Z');
  try {
    const app = await desktop.launch({ env: { NO_AT_BRIDGE: undefined } });
    await desktop.windowOf(app.pid);
    await poll(() => ['WebKitWebProces', 'WebKitNetworkPr'].every((c) => descendants(app.pid).some((p) => p.comm === c)), { what: "the engine's processes" });
    // The accessibility bus starts in the background; give it time to appear.
    for (let i = 0; i < 20; i++) {
      look();
      await sleep(100);
    }
    t.diagnostic(`processes of the run: ${[...run.values()].map((p) => p.comm).join(', ')}`);
    for (const [pid, p] of run) {
      assert.equal(p.blocked & sessionEnd, 0n, `${pid} ${p.command} blocks SIGHUP, SIGINT or SIGTERM (SigBlk ${p.blocked.toString(16)})`);
    }
    assert.deepEqual(await app.close(), { code: 0, signal: null }, app.stderr);
  } finally {
    await desktop.stop();
  }
  // The session bus that the libraries started lives as long as its display.
  const gone = await poll(() => alive().length === 0, { timeout: 10000, what: 'the run to end' }).catch(() => false);
  const left = alive().map(([pid, p]) => `${pid} ${p.command}`);
  for (const [pid] of alive()) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      /* gone meanwhile */
    }
  }
  assert.ok(gone, `left after the run: ${left.join('; ')}`);
});
