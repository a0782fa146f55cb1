// What the benchmarks share beyond the desktop (tests/desktop.mjs: process
// trees, their memory and their end): Chromium's app-mode command line, and
// the answer to --help.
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
