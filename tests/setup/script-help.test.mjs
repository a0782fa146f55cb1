// Every script answers --help (and -h) with its opening comment, its usage,
// on standard output and exit code 0, before it does anything else: the shell
// scripts and the benchmarks run with node that take options.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync, existsSync, mkdtempSync, mkdirSync, symlinkSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// The scripts a user runs (a shebang); those only sourced by others have none.
const scripts = [
  ...readdirSync(path.join(root, 'scripts')).filter((name) => name.endsWith('.sh')).map((name) => `scripts/${name}`),
  ...readdirSync(path.join(root, 'bench')).map((name) => `bench/${name}/run.sh`),
].filter((file) => existsSync(path.join(root, file)) && readFileSync(path.join(root, file), 'utf8').startsWith('#!'));

const nodeBenches = readdirSync(path.join(root, 'bench'))
  .map((name) => `bench/${name}/run.mjs`)
  .filter((file) => existsSync(path.join(root, file)) && readFileSync(path.join(root, file), 'utf8').includes('parseArgs('));

/** The opening comment block, without its marks: what --help must print. */
function head(file) {
  const [mark, skip] = file.endsWith('.mjs') ? ['//', 0] : ['#', 1];
  const lines = readFileSync(path.join(root, file), 'utf8').split('\n').slice(skip);
  const end = lines.findIndex((line) => !line.startsWith(mark));
  return lines.slice(0, end).map((line) => line.slice(mark.length).replace(/^ /, '')).join('\n') + '\n';
}

test('every script prints its usage for --help and -h, and exits 0', () => {
  assert.ok(scripts.includes('scripts/fuzz.sh') && scripts.includes('bench/screen/run.sh'), scripts.join(' '));
  assert.ok(nodeBenches.includes('bench/session-end/run.mjs'), nodeBenches.join(' '));
  // Started from another folder, with options before --help. The PATH holds
  // only what answering needs, so a script that ignored --help fails at its
  // first real command instead of going on to its work.
  const elsewhere = mkdtempSync(path.join(os.tmpdir(), 'murbo-help-'));
  const bin = path.join(elsewhere, 'bin');
  mkdirSync(bin);
  for (const tool of ['dirname', 'awk']) {
    const found = spawnSync('bash', ['-c', `command -v ${tool}`], { encoding: 'utf8' }).stdout.trim();
    symlinkSync(found, path.join(bin, tool));
  }
  const env = { PATH: bin, HOME: elsewhere, LANG: 'C.UTF-8' };
  for (const file of [...scripts, ...nodeBenches]) {
    const program = file.endsWith('.mjs') ? process.execPath : '/bin/bash';
    for (const args of [['--help'], ['-h'], ['all', '--help']]) {
      const run = spawnSync(program, [path.join(root, file), ...args], {
        cwd: elsewhere, env, encoding: 'utf8', timeout: 20000, killSignal: 'SIGKILL',
      });
      const what = `${file} ${args.join(' ')}`;
      assert.equal(run.status, 0, `${what}: exit ${run.status ?? run.signal}\n${run.stderr}`);
      assert.equal(run.stderr, '', what);
      assert.equal(run.stdout, head(file), what);
      assert.ok(run.stdout.length > 80, `${what}: says what the script does`);
    }
  }
});
