// Failed starts: one line on standard error, exit code 101, nothing lost.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { assertRefusalShown, programPath, startDesktop } from './harness.mjs';

const work = mkdtempSync(path.join(tmpdir(), 'murbo-startup-'));
let desktop;
after(async () => {
  await desktop?.stop();
  rmSync(work, { recursive: true, force: true });
});

function run(env, args = []) {
  return new Promise((resolve, reject) => {
    const child = spawn(programPath, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => child.kill('SIGKILL'), 20000);
    child.on('error', reject);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
  });
}

test('without a display the program exits with 101 and says why in one line', async () => {
  const base = { PATH: process.env.PATH, HOME: work, XDG_DATA_HOME: path.join(work, 'data') };
  for (const env of [base, { ...base, DISPLAY: ':9876' }]) {
    const result = await run(env);
    assert.equal(result.code, 101, JSON.stringify(result));
    assert.equal(result.stdout, '');
    const lines = result.stderr.split('\n').filter(Boolean);
    assert.equal(lines.length, 1, result.stderr);
    assert.match(lines[0], /^Unable to start MURBO BINGO: \S/);
    if (env.DISPLAY) assert.match(lines[0], /:9876/);
  }
});

test('the program ignores its command line', async () => {
  const env = { PATH: process.env.PATH, HOME: work, XDG_DATA_HOME: path.join(work, 'data') };
  const plain = await run(env);
  const withArguments = await run(env, ['--display=:0', '--help', 'file:///etc/hostname']);
  assert.equal(withArguments.code, 101, 'it still fails for want of a display, not for its arguments');
  assert.deepEqual([withArguments.stdout, withArguments.stderr], [plain.stdout, plain.stderr]);
});

test('a data folder that cannot be created fails the start with 101, naming it on standard error and in a dialog, and leaves what is there', async () => {
  desktop = await startDesktop();
  const blocker = path.join(work, 'not-a-folder');
  writeFileSync(blocker, 'precious');
  const app = await desktop.launch({ dataHome: blocker, env: { NO_AT_BRIDGE: undefined } });
  assertRefusalShown(app, await app.answerRefusal());
  assert.match(app.stderr, /^Unable to start MURBO BINGO: .*not-a-folder\/com\.murbo\.bingo/);
  assert.equal(readFileSync(blocker, 'utf8'), 'precious');
});

test('under an address-space limit too low for the web engine the start fails with 101 and says so, in a dialog too; above it the window opens', async () => {
  desktop ??= await startDesktop();
  const limited = (kib) => ['sh', '-c', `ulimit -v ${kib} && exec "$0" "$@"`];
  const refused = await desktop.launch({ prefix: limited(4000000), env: { NO_AT_BRIDGE: undefined } });
  assertRefusalShown(refused, await refused.answerRefusal());
  assert.match(refused.stderr, /^Unable to start MURBO BINGO: the address-space limit \(ulimit -v\) of 4000000 KiB is below the \d+ KiB that the web engine reserves as it starts\n$/);
  const started = await desktop.launch({ testHost: true, prefix: limited(7000000) });
  await started.loaded();
  assert.equal(await started.evaluate("return document.getElementById('count').textContent"), '0');
  assert.deepEqual(await started.close(), { code: 0, signal: null });
});
