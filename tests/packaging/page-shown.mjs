// Waits, on a desktop of tests/host/harness.mjs, until a program's window
// named "MURBO BINGO" is visible and shows the page rather than the window's
// plain red: the gold of the Start button and of the board's labels appears.
// For programs the harness did not start itself (an installed package, a
// program started inside another root), so it finds the window by its name.
import { shareOf, pageRed, sleep } from '../host/harness.mjs';

/** The page's gold (#FFDA75), on the Start button. */
export const pageGold = [255, 218, 117];

/** The first visible top-level window named exactly "MURBO BINGO", as a decimal id. */
export async function findWindow(desktop) {
  const out = await desktop.x('xdotool', 'search', '--onlyvisible', '--name', '^MURBO BINGO$').catch(() => '');
  return out.split('\n').filter(Boolean)[0];
}

/** Whether a capture of `window` shows the page: less than 90 % plain red, and some gold. */
export async function showsPage(desktop, window) {
  const image = await desktop.capture(window);
  return shareOf(image, pageRed, { tolerance: 20 }) < 0.9 && shareOf(image, pageGold, { tolerance: 24, step: 4 }) > 0.001;
}

/**
 * Polls until the window is there (`windowMs`) and shows the page (`pageMs`),
 * both counted from the call. Fails at `timeout`, or at once when `alive()`
 * says the program has ended.
 */
export async function awaitPage(desktop, { timeout = 60000, alive = () => true } = {}) {
  const started = Date.now();
  let window;
  let windowMs;
  let last;
  for (;;) {
    if (!alive()) throw new Error(`the program ended before ${window ? 'its page was shown' : 'its window appeared'}`);
    try {
      if (!window) {
        window = await findWindow(desktop);
        if (window) windowMs = Date.now() - started;
      }
      if (window && (await showsPage(desktop, window))) return { window, windowMs, pageMs: Date.now() - started };
    } catch (error) {
      last = error; // the window may be going or not yet drawable
    }
    if (Date.now() - started > timeout) {
      throw new Error(`timed out after ${timeout} ms waiting for ${window ? 'the page in the window' : 'a window named MURBO BINGO'}${last ? `: ${last.message}` : ''}`);
    }
    await sleep(200);
  }
}

/** Closes the window as a user does: Alt+F4 through the desktop's window manager. */
export async function closeWindow(desktop, window) {
  await desktop.x('xdotool', 'windowactivate', '--sync', window).catch(() => {});
  await desktop.x('xdotool', 'windowfocus', '--sync', window).catch(() => {});
  await desktop.key('alt+F4');
}
