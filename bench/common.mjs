// What the benchmarks share beyond the desktop (tests/desktop.mjs: process
// trees, their memory and their end): Chromium's app-mode command line, the
// desktop's accessibility set-up, and the answer to --help.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

/** With --help among the arguments: prints the opening comment of the file at `moduleUrl` (its usage) and exits 0. */
export function answerHelp(moduleUrl, args = process.argv.slice(2)) {
  if (!args.includes('--help') && !args.includes('-h')) return;
  const lines = readFileSync(fileURLToPath(moduleUrl), 'utf8').split('\n');
  const end = lines.findIndex((line) => !line.startsWith('//'));
  console.log(lines.slice(0, end).map((line) => line.replace(/^\/\/ ?/, '')).join('\n'));
  process.exit(0);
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

/**
 * How the desktop's accessibility is set up for a program, by `mode`:
 *   default   as the tests run it: the toolkit's accessibility bridge off
 *             (NO_AT_BRIDGE), the session bus starting the accessibility bus
 *             only if the web view asks for it
 *   none      no session bus at all, so no accessibility bus or registry
 *   registry  the accessibility bus and its registry running from the start
 *             and the bridge on: a desktop with accessibility on and no
 *             screen reader listening
 * Returns the environment to lay over the desktop's (a value of undefined
 * removes the variable). For registry, starts the bus once per desktop; it
 * ends with the desktop.
 */
export function accessibilityEnv(desktop, mode) {
  switch (mode ?? 'default') {
    case 'default':
      return {};
    case 'none':
      // An address where no bus listens: the session bus is simply not there.
      return { DBUS_SESSION_BUS_ADDRESS: `unix:path=${desktop.work}/no-session-bus` };
    case 'registry':
      if (!desktop.accessibilityBus) {
        desktop.accessibilityBus = desktop.adopt(
          spawn('/usr/libexec/at-spi-bus-launcher', ['--launch-immediately', '--a11y=1'], { env: desktop.env, stdio: 'ignore' }),
        );
      }
      return { NO_AT_BRIDGE: undefined };
    default:
      throw new Error(`unknown accessibility mode ${mode} (default, none or registry)`);
  }
}
