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

/** The page's own state variables (script globals). */
export function state(page) {
  return page.evaluate(() => ({ drawn: [...drawn], timer, sound, stored: localStorage.getItem('web-bingo-v1') }));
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
