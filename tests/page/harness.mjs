// Shared set-up for the page tests: a loopback server that serves dist/ the
// way the host does (same Content-Security-Policy, hash of app.js included),
// and Debian's Chromium driven through playwright-core.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { readFileSync, existsSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

export const distDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../dist');

const types = {
  '.html': 'text/html',
  '.css': 'text/css',
  '.js': 'text/javascript',
  '.png': 'image/png',
};

/** The hash source of a script, as the host computes it from the served bytes. */
export function hashSource(bytes) {
  return `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;
}

/** The document's policy: the host's configured directives with app.js's hash in script-src. */
export function pagePolicy() {
  const script = hashSource(readFileSync(path.join(distDir, 'app.js')));
  return [
    "default-src 'self'",
    `script-src 'self' ${script}`,
    "style-src 'self' 'unsafe-inline'",
    "img-src 'self' data:",
    'connect-src ipc: http://ipc.localhost',
  ].join('; ');
}

/** Serves dist/ on 127.0.0.1; unknown names fall back to the document, as in the host. */
export async function startServer() {
  const policy = pagePolicy();
  const server = createServer(async (req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    let file = path.join(distDir, path.normalize(name));
    if (!file.startsWith(distDir + path.sep) || !existsSync(file)) file = path.join(distDir, 'index.html');
    const ext = path.extname(file);
    const headers = { 'Content-Type': types[ext] ?? 'application/octet-stream', 'Cache-Control': 'no-store' };
    if (ext === '.html') headers['Content-Security-Policy'] = policy;
    res.writeHead(200, headers);
    res.end(await readFile(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, origin: `http://127.0.0.1:${port}`, close: () => new Promise((r) => server.close(r)) };
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch {
      /* try the next name */
    }
  }
  throw new Error('no Chromium found on PATH; set CHROMIUM');
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
  });
}

/**
 * Opens the page in a fresh browser context.
 * options.initScript: a function or source text run before the page's own script (test doubles);
 * options.init: further such scripts, each a function or [function, argument], run in order after it;
 * options.clock: install Playwright's fake clock (at time 0, flowing) before the page loads;
 * options.viewport: {width, height}; options.storage: value placed under the saved-game key first
 * (a string, or null for no item); options.reducedMotion: 'reduce' or 'no-preference'.
 * Every request is recorded in `requests`; `foreign()` lists those that left the page's origin.
 */
export async function openPage(browser, server, options = {}) {
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1440, height: 950 },
    reducedMotion: options.reducedMotion ?? 'no-preference',
  });
  const page = await context.newPage();
  const requests = [];
  const errors = [];
  const messages = [];
  page.on('request', (r) => requests.push(r.url()));
  page.on('pageerror', (e) => errors.push(e));
  page.on('console', (m) => {
    messages.push(`${m.type()}: ${m.text()}`);
    if (m.type() === 'error' || m.type() === 'warning') errors.push(new Error(m.text()));
  });
  if (options.clock) await page.clock.install({ time: 0 });
  if (options.storage !== undefined) {
    await page.addInitScript(([value]) => {
      // Only on the first document of this context, so a reload keeps what the page saved.
      if (sessionStorage.getItem('__seeded')) return;
      sessionStorage.setItem('__seeded', '1');
      if (value === null) localStorage.removeItem('web-bingo-v1');
      else localStorage.setItem('web-bingo-v1', value);
    }, [options.storage]);
  }
  if (options.initScript) {
    if (typeof options.initScript === 'function') await page.addInitScript(options.initScript, options.initArg);
    else await page.addInitScript({ content: options.initScript });
  }
  for (const entry of options.init ?? []) {
    const [fn, arg] = Array.isArray(entry) ? entry : [entry];
    await page.addInitScript(fn, arg);
  }
  await page.goto(options.path ? new URL(options.path, server.url).href : server.url);
  return {
    page,
    context,
    requests,
    errors,
    messages,
    foreign: () => requests.filter((u) => !u.startsWith(server.origin + '/')),
    close: () => context.close(),
  };
}

/**
 * The page stayed within its own origin, raised no error and wrote nothing to the
 * console (the page script reports nothing there, not even its own failures).
 */
export function assertClean(p) {
  assert.deepEqual(p.foreign(), [], 'requests outside the page origin');
  assert.deepEqual(p.errors.map((e) => e.message), [], 'page errors');
  assert.deepEqual(p.messages, [], 'console output');
}
