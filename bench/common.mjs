// What the benchmarks share beyond the desktop (tests/desktop.mjs: process
// trees, their memory and their end): Chromium's app-mode command line.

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
