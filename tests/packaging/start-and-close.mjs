// Runs a command that ends by starting MURBO BINGO (scripts/start.sh, or an
// installed program) on a private X server with a window manager, waits until
// its window shows the page, closes the window with Alt+F4 and waits for the
// command to end. Prints one JSON line: { windowMs, pageMs, exitCode } (times
// from the command's start), or { error }; exits 0 only when the page was
// shown and the command then ended with 0.
//
//   node tests/packaging/start-and-close.mjs --log FILE [--timeout SECONDS] -- COMMAND [ARGS…]
//
// The command gets DISPLAY; its output goes to the log file.
import { spawn } from 'node:child_process';
import { openSync } from 'node:fs';
import { startDesktop } from '../host/harness.mjs';
import { awaitPage, closeWindow } from './page-shown.mjs';

const args = process.argv.slice(2);
const split = args.indexOf('--');
const options = split < 0 ? args : args.slice(0, split);
const command = split < 0 ? [] : args.slice(split + 1);
const option = (name, fallback) => {
  const at = options.indexOf(name);
  return at >= 0 ? options[at + 1] : fallback;
};
const logFile = option('--log');
const timeoutMs = Number(option('--timeout', '1800')) * 1000;
if (!logFile || !command.length || !(timeoutMs > 0)) {
  console.error('usage: start-and-close.mjs --log FILE [--timeout SECONDS] -- COMMAND [ARGS…]');
  process.exit(2);
}

const desktop = await startDesktop({ dbus: false });
const log = openSync(logFile, 'a');
// Its own process group, so that whatever it leaves is ended with it.
const child = spawn(command[0], command.slice(1), {
  env: { ...process.env, DISPLAY: desktop.display },
  stdio: ['ignore', log, log],
  detached: true,
});
let exit;
const exited = new Promise((resolve) => {
  child.once('exit', (code, signal) => resolve((exit = { code, signal })));
  child.once('error', (error) => resolve((exit = { code: null, signal: null, error: error.message })));
});
const result = {};
try {
  const shown = await awaitPage(desktop, { timeout: timeoutMs, alive: () => exit === undefined });
  result.windowMs = shown.windowMs;
  result.pageMs = shown.pageMs;
  await closeWindow(desktop, shown.window);
  const limit = new Promise((resolve) => setTimeout(resolve, 30000, 'timeout'));
  if ((await Promise.race([exited, limit])) === 'timeout') throw new Error('still running 30 s after Alt+F4');
  result.exitCode = exit.code;
  if (exit.code !== 0) result.error = `ended with ${exit.signal ?? exit.code} after its window was closed`;
} catch (error) {
  result.error = exit ? `${error.message} (exit ${exit.signal ?? exit.code}${exit.error ? `: ${exit.error}` : ''})` : error.message;
} finally {
  if (exit === undefined) {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      /* already gone */
    }
  }
  await desktop.stop();
}
console.log(JSON.stringify(result));
process.exit(result.error ? 1 : 0);
