// Helpers shared by the behaviour tests: one browser and server per file, a
// saved-game text, and a plain-data picture of everything the page shows.
import { before, after } from 'node:test';
import { startServer, launchBrowser } from './harness.mjs';

export const KEY = 'web-bingo-v1';

/** Starts the server and the browser for the file's tests; the returned object fills in before they run. */
export function useBrowser() {
  const env = {};
  before(async () => {
    env.server = await startServer();
    env.browser = await launchBrowser();
  });
  after(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  return env;
}

export const saved = (list) => JSON.stringify({ drawn: list });

/** The numbers 1 to 75 in a fixed shuffled order (a small LCG, so the order is the same on every run). */
export function shuffled(count = 75, seed = 12345) {
  const list = Array.from({ length: 75 }, (_, i) => i + 1);
  let state = seed;
  for (let i = list.length - 1; i > 0; i--) {
    state = (state * 1103515245 + 12345) % 2147483648;
    const j = state % (i + 1);
    [list[i], list[j]] = [list[j], list[i]];
  }
  return list.slice(0, count);
}

/** Everything the page shows about the game, read from the document. */
export function view(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const content = (el) => [...el.childNodes].map((n) => (n.nodeType === Node.TEXT_NODE ? n.data : `<${n.tagName.toLowerCase()}>${n.textContent}`));
    return {
      logoHidden: $('opening-logo').hidden,
      numberHidden: $('number').hidden,
      number: $('number').textContent,
      count: $('count').textContent,
      remaining: $('remaining').textContent,
      history: [...$('history').children].map((li) => li.tagName + ':' + li.textContent),
      button: content($('draw')),
      disabled: $('draw').disabled,
      announcement: $('announcement').textContent,
      cells: [...$('number-board').children].map((li) => ({
        tag: li.tagName, text: li.textContent, className: li.className, label: li.getAttribute('aria-label'),
      })),
      stage: $('ball').parentElement.className,
      saveNote: $('save-note').textContent,
    };
  });
}

/**
 * Init script: notes the page's repeating timers, so that a test sees whether a
 * number spins and which spin it is (the one interval the page runs is the spin's).
 */
export function watchSpins() {
  const running = [];
  const set = window.setInterval;
  const clear = window.clearInterval;
  window.setInterval = function (...args) {
    const id = set.apply(this, args);
    running.push(id);
    return id;
  };
  window.clearInterval = function (id) {
    const at = running.indexOf(id);
    if (at >= 0) running.splice(at, 1);
    return clear.call(this, id);
  };
  Object.defineProperty(window, '__spin', { get: () => (running.length ? running.at(-1) : null) });
}

/**
 * The game as the page presents it. `drawn`: the called numbers in draw order, read
 * from the document (the history holds the last twenty in order; beyond that the
 * order is the saved list's, taken only when the document shows exactly that game,
 * else `drawn` is a text saying how they differ). `spin`: the running spin's timer,
 * or null (needs watchSpins). `sound`: the sound switch as its button reads.
 * `stored`: the saved text, null when there is none or storage cannot be read.
 */
export function state(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    let stored = null;
    try {
      stored = localStorage.getItem('web-bingo-v1');
    } catch {
      stored = null;
    }
    const cells = [...$('number-board').children];
    const numbersOf = (items) => items.map((li) => Number(li.textContent));
    const called = numbersOf(cells.filter((li) => li.classList.contains('called')));
    const latest = numbersOf(cells.filter((li) => li.classList.contains('latest')));
    const history = numbersOf([...$('history').children]);
    const count = Number($('count').textContent);
    let drawn = history;
    if (count > history.length) {
      let list = [];
      try {
        list = JSON.parse(stored).drawn;
      } catch {
        list = [];
      }
      const sameGame = Array.isArray(list) && list.length === count &&
        [...list].sort((a, b) => a - b).join() === called.join() &&
        String(list.at(-1)) === latest.join() && list.slice(-history.length).join() === history.join();
      drawn = sameGame ? list : `the document shows ${count} numbers, the saved list another game`;
    }
    return {
      drawn,
      spin: window.__spin === undefined ? 'not watched' : window.__spin,
      sound: $('sound').textContent.endsWith('ON'),
      stored,
    };
  });
}

/** Records every text the ball's number takes from now on (each write makes a new text node). */
export function watchNumber(page) {
  return page.evaluate(() => {
    window.__shown = [];
    new MutationObserver((records) => {
      for (const r of records) for (const n of r.addedNodes) window.__shown.push(n.data);
    }).observe(document.getElementById('number'), { childList: true });
  });
}

export async function shownNumbers(page) {
  // Let the observer's callback run for the last writes.
  return page.evaluate(() => new Promise((resolve) => queueMicrotask(() => resolve([...window.__shown]))));
}
