// The main window as the window manager sees it: state, size limits, title,
// icon, the red before the page paints, and how closing ends the program.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startDesktop, pageRed, poll, shareOf, sleep } from './harness.mjs';
import { identity, shippedFile } from './harness.mjs';

const desktopFile = shippedFile(`${identity.identifier}.desktop`);

let desktop;
before(async () => {
  desktop = await startDesktop();
});
after(async () => {
  await desktop?.stop();
});

// Adwaita's window grey, what GTK paints when nothing says otherwise.
const themeGrey = [246, 245, 244];

test('the window opens maximized, titled, with its size limits and restores to 1440 × 950', async () => {
  const app = await desktop.launch();
  const window = await app.window();
  const state = await poll(async () => {
    const text = await desktop.prop(window, '_NET_WM_STATE');
    return text.includes('_NET_WM_STATE_MAXIMIZED_VERT') && text.includes('_NET_WM_STATE_MAXIMIZED_HORZ') && text;
  }, { what: 'the maximized state' });
  assert.doesNotMatch(state, /FULLSCREEN/);
  assert.match(await desktop.prop(window, '_NET_WM_NAME'), /= "MURBO BINGO"$/m);
  // Both parts of WM_CLASS (instance and class) are what the desktop file's
  // StartupWMClass names, so a dock matching either finds the entry.
  const wmClass = /^StartupWMClass=(.+)$/m.exec(readFileSync(desktopFile, 'utf8'))?.[1];
  assert.ok(wmClass, `${desktopFile} names its window class`);
  assert.equal(await desktop.prop(window, 'WM_CLASS'), `WM_CLASS(STRING) = "${wmClass}", "${wmClass}"\n`);
  assert.doesNotMatch(await desktop.prop(window, 'WM_NORMAL_HINTS'), /maximum size/);
  const maximized = await desktop.geometry(window);
  assert.equal(maximized.width, 1920, 'a maximized window spans the screen');

  const restored = await app.pressUntil('super+Down', async () => {
    const g = await desktop.geometry(window);
    return g.width !== maximized.width && g;
  }, { what: 'the restored size' });
  assert.deepEqual([restored.width, restored.height], [1440, 950]);
  // The minimum is the restored window's (a maximized one fills whatever the screen has).
  const hints = await poll(async () => {
    const text = await desktop.prop(window, 'WM_NORMAL_HINTS');
    return /minimum size: 800 by 600/.test(text) && text;
  }, { what: 'the minimum size hint', timeout: 5000 });
  assert.doesNotMatch(hints, /maximum size/);

  // A client asking for less than the minimum gets the minimum.
  await desktop.x('xdotool', 'windowsize', window, '300', '200');
  const shrunk = await poll(async () => {
    const g = await desktop.geometry(window);
    return g.width !== restored.width && g;
  }, { what: 'the shrunk size' });
  assert.deepEqual([shrunk.width, shrunk.height], [800, 600]);
  await desktop.x('xdotool', 'windowsize', window, '2500', '1400');
  const grown = await poll(async () => {
    const g = await desktop.geometry(window);
    return g.width !== shrunk.width && g;
  }, { what: 'the grown size' });
  assert.ok(grown.width >= 1920, `no upper limit: width ${grown.width}`);

  assert.deepEqual(await app.close(), { code: 0, signal: null });
});

test('the window icon is the embedded picture at the desktop sizes, its corners transparent', async () => {
  const app = await desktop.launch();
  const window = await app.window();
  const readIcons = async () => {
    const out = await desktop.x('xprop', '-id', window, '-notype', '32c', '_NET_WM_ICON');
    const numbers = out.slice(out.indexOf('=') + 1).split(',').map((n) => Number(n.trim()));
    const found = new Map();
    for (let i = 0; i + 2 <= numbers.length; ) {
      const [w, h] = [numbers[i], numbers[i + 1]];
      found.set(w, { w, h, pixels: numbers.slice(i + 2, i + 2 + w * h) });
      i += 2 + w * h;
    }
    return found;
  };
  // GTK shows a stock icon until the program's own, decoded after start-up, replaces it.
  const icons = await poll(async () => {
    const found = await readIcons();
    return found.size > 1 && found;
  }, { what: 'the window icon' });
  assert.deepEqual([...icons.keys()].sort((a, b) => a - b), [16, 32, 48, 64, 128]);
  for (const { w, h, pixels } of icons.values()) {
    assert.equal(h, w);
    assert.equal(pixels.length, w * h);
    const alpha = (x, y) => pixels[y * w + x] >>> 24;
    assert.equal(alpha(0, 0), 0, `${w} px: top-left corner transparent`);
    assert.equal(alpha(w - 1, h - 1), 0, `${w} px: bottom-right corner transparent`);
    assert.equal(alpha(w >> 1, h >> 1), 255, `${w} px: centre opaque`);
  }
  assert.deepEqual(await app.close(), { code: 0, signal: null });
});

test('from the first frame on the client area is red, never the theme grey', async () => {
  const app = await desktop.launch();
  const window = await app.window({ timeout: 20000 });
  // Capture as fast as the X server allows from the moment the window is visible.
  const frames = [];
  const end = Date.now() + 3000;
  while (Date.now() < end) {
    try {
      frames.push(await desktop.capture(window));
    } catch {
      /* the window was being reconfigured (maximizing); try again */
    }
  }
  assert.ok(frames.length >= 3, `captured ${frames.length} frames`);
  frames.forEach((frame, i) => {
    const grey = shareOf(frame, themeGrey, { tolerance: 6 });
    assert.ok(grey < 0.01, `frame ${i} of ${frames.length}: ${(grey * 100).toFixed(1)}% theme grey`);
  });
  const first = frames[0];
  const red = shareOf(first, pageRed, { tolerance: 40 });
  assert.ok(red > 0.5, `first frame (${first.width} × ${first.height}): only ${(red * 100).toFixed(1)}% red`);
  assert.deepEqual(await app.close(), { code: 0, signal: null });
});

test('two starts open two independent windows; each closes with exit code 0', async () => {
  const first = await desktop.launch();
  const second = await desktop.launch();
  const [a, b] = [await first.window(), await second.window()];
  assert.notEqual(a, b);
  assert.deepEqual(await second.close(), { code: 0, signal: null });
  assert.equal(first.child.exitCode, null, 'the first program still runs');
  await sleep(200);
  assert.deepEqual(await first.close(), { code: 0, signal: null });
});

test('at scale factor 2 the sizes and the icon are in device pixels: 2880 × 1900 restored, never below 1600 × 1200', async () => {
  const hidpi = await startDesktop({ width: 3840, height: 2160 });
  try {
    const app = await hidpi.launch({ env: { GDK_SCALE: '2' } });
    const window = await app.window();
    await poll(async () => (await hidpi.prop(window, '_NET_WM_STATE')).includes('MAXIMIZED_HORZ'), { what: 'maximized' });
    const restored = await app.pressUntil('super+Down', async () => {
      const g = await hidpi.geometry(window);
      return g.width !== 3840 && g;
    }, { what: 'the restored size' });
    assert.deepEqual([restored.width, restored.height], [2880, 1900]);
    await poll(async () => /minimum size: 1600 by 1200/.test(await hidpi.prop(window, 'WM_NORMAL_HINTS')), {
      what: 'the minimum size hint',
      timeout: 5000,
    });
    const sizes = await poll(async () => {
      const out = await hidpi.x('xprop', '-id', window, '-notype', '32c', '_NET_WM_ICON');
      const numbers = out.slice(out.indexOf('=') + 1).split(',').map(Number);
      const found = [];
      for (let i = 0; i + 2 <= numbers.length; i += 2 + numbers[i] * numbers[i + 1]) found.push(numbers[i]);
      return found.length > 1 && found;
    }, { what: 'the window icon' });
    assert.deepEqual(sizes.sort((a, b) => a - b), [32, 64, 96, 128, 256]);
    assert.deepEqual(await app.close(), { code: 0, signal: null });
  } finally {
    await hidpi.stop();
  }
});
