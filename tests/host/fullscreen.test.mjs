// Full screen from the keyboard and the button, in the real host under Xvfb
// with openbox: the window's state and geometry as the window manager reports
// them, and the button's label in the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktop, poll, sleep, shareOf, pageRed } from './harness.mjs';

const screen = { width: 1920, height: 1080 };
const enterLabel = '⛶ 全画面表示';
const leaveLabel = '⛶ 全画面を終了';
const failure = '全画面表示を変更できませんでした';

let desktop;
before(async () => {
  desktop = await startDesktop(screen);
});
after(async () => {
  await desktop?.stop();
});

async function windowState(window) {
  const text = await desktop.prop(window, '_NET_WM_STATE');
  return {
    fullscreen: text.includes('_NET_WM_STATE_FULLSCREEN'),
    maximized: text.includes('_NET_WM_STATE_MAXIMIZED_VERT') && text.includes('_NET_WM_STATE_MAXIMIZED_HORZ'),
  };
}

async function expectFullscreen(window) {
  await poll(async () => (await windowState(window)).fullscreen, { what: 'full screen' });
  const geometry = await poll(async () => {
    const g = await desktop.geometry(window);
    return g.width === screen.width && g.height === screen.height && g;
  }, { what: 'the window to cover the screen' });
  assert.deepEqual([geometry.x, geometry.y, geometry.width, geometry.height], [0, 0, screen.width, screen.height]);
}

async function expectMaximized(window) {
  const state = await poll(async () => {
    const s = await windowState(window);
    return !s.fullscreen && s.maximized && s;
  }, { what: 'maximized, not full screen' });
  assert.equal(state.fullscreen, false);
  const geometry = await desktop.geometry(window);
  assert.equal(geometry.width, screen.width, 'maximized spans the screen width');
  assert.ok(geometry.height < screen.height, 'with a title bar');
}

// The set_fullscreen requests the page sent since event `from`.
const changesSince = (app, from) =>
  app.events.slice(from).filter((e) => e.event === 'request' && e.uri === 'ipc://localhost/window.set_fullscreen').length;

const label = (app) => app.evaluate("return document.getElementById('fullscreen').textContent");

test('the program: F11 enters full screen, F11 and Escape leave it back to maximized', async () => {
  const app = await desktop.launch();
  const window = await app.window();
  await expectMaximized(window);
  // No load events from the program itself: wait until the page has painted
  // over the window's red.
  await poll(async () => shareOf(await desktop.capture(window), pageRed, { tolerance: 20 }) < 0.9, {
    what: 'the page to paint',
  });
  await app.focus();
  // The program says nothing when its page script has attached the keys, so
  // the first press is repeated until it takes. A press that worked shows
  // within a few hundred milliseconds, so a retry never undoes one.
  for (let attempt = 0; ; attempt++) {
    await desktop.key('F11');
    const entered = await poll(async () => (await windowState(window)).fullscreen, { timeout: 3000 }).catch(() => false);
    if (entered) break;
    assert.ok(attempt < 5, 'F11 never entered full screen');
    await app.focus();
  }
  await expectFullscreen(window);
  await desktop.key('F11');
  await expectMaximized(window);
  await desktop.key('F11');
  await expectFullscreen(window);
  await desktop.key('Escape');
  await expectMaximized(window);
  assert.deepEqual(await app.close(), { code: 0, signal: null });
});

test('the label follows the state; Escape out of full screen still asks the host', async () => {
  const app = await desktop.launch({ testHost: true });
  await app.loaded();
  const window = await app.focus();
  assert.equal(await label(app), enterLabel);

  const mark = app.events.length;
  await desktop.key('Escape');
  await poll(() => changesSince(app, mark) === 1, { what: 'the change request' });
  await sleep(300);
  assert.equal(await label(app), enterLabel);
  assert.notEqual(await app.evaluate("return document.getElementById('announcement').textContent"), failure);
  await expectMaximized(window);

  await desktop.key('F11');
  await expectFullscreen(window);
  await poll(async () => (await label(app)) === leaveLabel, { what: 'the leave label' });
  await desktop.key('Escape');
  await expectMaximized(window);
  await poll(async () => (await label(app)) === enterLabel, { what: 'the enter label' });
  assert.notEqual(await app.evaluate("return document.getElementById('announcement').textContent"), failure);
  await app.kill();
});

test('F11 held down toggles once', async () => {
  const app = await desktop.launch({ testHost: true });
  await app.loaded();
  await app.evaluate("window.repeats = 0; document.addEventListener('keydown', (e) => { if (e.repeat) repeats++; }, true); return 0");
  const window = await app.focus();
  const mark = app.events.length;
  await desktop.x('xdotool', 'keydown', 'F11');
  await sleep(1200);
  await desktop.x('xdotool', 'keyup', 'F11');
  await expectFullscreen(window);
  await sleep(500);
  assert.ok((await app.evaluate('return repeats')) > 3, 'the key repeated while held');
  assert.equal(changesSince(app, mark), 1);
  assert.equal(await label(app), leaveLabel);
  assert.equal((await windowState(window)).fullscreen, true);
  await app.kill();
});

test('the button enters and leaves full screen', async () => {
  const app = await desktop.launch({ testHost: true });
  await app.loaded();
  const window = await app.focus();
  const click = async () => {
    const box = await app.evaluate(
      "const r = document.getElementById('fullscreen').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]",
    );
    const origin = await desktop.geometry(window);
    await desktop.x('xdotool', 'mousemove', '--sync', String(Math.round(origin.x + box[0])), String(Math.round(origin.y + box[1])));
    await desktop.x('xdotool', 'click', '1');
  };
  await click();
  await expectFullscreen(window);
  await poll(async () => (await label(app)) === leaveLabel, { what: 'the leave label' });
  await sleep(300); // the page re-lays itself out at the new size
  await click();
  await expectMaximized(window);
  await poll(async () => (await label(app)) === enterLabel, { what: 'the enter label' });
  await app.kill();
});

test('a restored window comes back restored, at its size and place', async () => {
  const app = await desktop.launch({ testHost: true });
  await app.loaded();
  const window = await app.focus();
  await expectMaximized(window);
  const restored = await app.pressUntil('super+Down', async () => {
    const s = await windowState(window);
    const g = await desktop.geometry(window);
    return !s.maximized && g.width < screen.width && g;
  }, { what: 'the restored window' });
  const apply = (value) => app.evaluate(`return await __HOST__.hostWindow().applyFullScreen(${value})`);
  assert.equal(await apply(true), null);
  await expectFullscreen(window);
  assert.equal(await apply(false), null);
  const same = (a, b) => a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
  const back = await poll(async () => {
    const s = await windowState(window);
    const g = await desktop.geometry(window);
    return !s.fullscreen && same(g, restored) && g;
  }, { what: 'the restored size and place', timeout: 5000 }).catch(async () => desktop.geometry(window));
  assert.deepEqual(back, restored);
  assert.equal((await windowState(window)).maximized, false);
  await app.kill();
});

// Screens smaller than the window's minimum of 800 × 600: maximized, the
// window fits the screen; full screen, asked for by the page or by the window
// manager, covers it exactly and the page lays itself out in it; restored,
// the window has its minimum again.
for (const small of [{ width: 640, height: 480 }, { width: 1024, height: 576 }]) {
  test(`on a ${small.width} × ${small.height} screen the window fits it maximized, covers it in full screen and keeps its minimum restored`, async () => {
    const tiny = await startDesktop(small);
    try {
      const app = await tiny.launch({ testHost: true });
      await app.loaded();
      const window = await app.window();
      const state = async () => tiny.prop(window, '_NET_WM_STATE');
      const fits = async () => {
        const g = await tiny.geometry(window);
        return g.x >= 0 && g.y >= 0 && g.x + g.width <= small.width && g.y + g.height <= small.height && g;
      };
      const maximizedInside = async (what) => {
        await poll(async () => {
          const s = await state();
          return !s.includes('_NET_WM_STATE_FULLSCREEN') && s.includes('_NET_WM_STATE_MAXIMIZED_HORZ');
        }, { what: `maximized ${what}` });
        const g = await poll(fits, { what: `the maximized window inside the screen ${what}`, timeout: 5000 }).catch(async () => tiny.geometry(window));
        assert.ok(g.x >= 0 && g.y >= 0 && g.x + g.width <= small.width && g.y + g.height <= small.height, `maximized ${what}: ${JSON.stringify(g)}`);
      };
      const coversScreen = async (what) => {
        await poll(async () => (await state()).includes('_NET_WM_STATE_FULLSCREEN'), { what: `full screen ${what}` });
        const g = await poll(async () => {
          const c = await tiny.geometry(window);
          const viewport = await app.evaluate('return [innerWidth, innerHeight]');
          return c.width === small.width && c.height === small.height && viewport[0] === small.width && viewport[1] === small.height && c;
        }, { what: `the window and the page to cover the screen ${what}`, timeout: 5000 }).catch(async () => tiny.geometry(window));
        assert.deepEqual([g.x, g.y, g.width, g.height], [0, 0, small.width, small.height], what);
        assert.deepEqual(await app.evaluate('return [innerWidth, innerHeight]'), [small.width, small.height], what);
      };
      await maximizedInside('at start');

      const apply = (value) => app.evaluate(`return await __HOST__.hostWindow().applyFullScreen(${value})`);
      assert.equal(await apply(true), null);
      await coversScreen('asked for by the page');
      assert.equal(await apply(false), null);
      await maximizedInside('after the page left full screen');

      const restored = async () => {
        const s = await state();
        return !s.includes('_NET_WM_STATE_FULLSCREEN') && !s.includes('_NET_WM_STATE_MAXIMIZED_HORZ');
      };
      const restoredWithMinimum = async (what) => {
        await poll(restored, { what: `restored ${what}` });
        // GTK sets the hints with its next resize, a moment after the state changed.
        await poll(async () => /minimum size: 800 by 600/.test(await tiny.prop(window, 'WM_NORMAL_HINTS')), { what: `the minimum back ${what}`, timeout: 5000 });
        const g = await poll(async () => {
          const c = await tiny.geometry(window);
          return c.width >= 800 && c.height >= 600 && c;
        }, { what: `the minimum size ${what}`, timeout: 5000 }).catch(async () => tiny.geometry(window));
        assert.ok(g.width >= 800 && g.height >= 600, `restored ${what} at ${g.width} × ${g.height}`);
      };
      await app.pressUntil('super+Down', restored, { what: 'restored by the user' });
      await restoredWithMinimum('by the user');

      // The window manager's own key (Super+F here), from the restored window.
      const fullscreen = async () => (await state()).includes('_NET_WM_STATE_FULLSCREEN');
      await app.pressUntil('super+f', fullscreen, { what: 'full screen by the window manager' });
      await coversScreen('by the window manager');
      await app.pressUntil('super+f', async () => !(await fullscreen()), { what: 'out of full screen by the window manager' });
      await restoredWithMinimum('after the window manager left full screen');
      await app.kill();
    } finally {
      await tiny.stop();
    }
  });
}
