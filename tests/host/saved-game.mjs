// The saved game as the host tests look at it: the page's note, its count and
// the stored value, draws by the draw button, and the next run on a data folder.
import assert from 'node:assert/strict';

export const failureNote = 'この環境では自動保存できません';
export const normalNote = '自動保存';
export const page = `return {
  stored: localStorage.getItem('web-bingo-v1'),
  count: document.getElementById('count').textContent,
  note: document.getElementById('save-note').textContent,
};`;
/** The numbers of a stored game; none when nothing is stored. */
export const drawn = (stored) => (stored === null ? [] : JSON.parse(stored).drawn);

// The engine commits local storage in batches about half a second apart.
export const commitDelay = 1500;

/** Draws `n` numbers with the draw button (a start and a stop each); resolves to the page. */
export async function draw(app, n) {
  await app.evaluate(`for (let i = 0; i < ${n}; i++) { const b = document.getElementById('draw'); b.click(); b.click(); }`);
  return app.evaluate(page);
}

/** Closes each window as a user does, in order; each ends with code 0. */
export async function closeAll(...apps) {
  for (const app of apps) {
    assert.deepEqual(await app.close(), { code: 0, signal: null }, app.stderr);
    await app.kill();
  }
}

/** What the next window on `dataHome` finds. */
export async function nextRun(desktop, dataHome) {
  const app = await desktop.launch({ testHost: true, dataHome });
  await app.loaded();
  const found = await app.evaluate(page);
  await closeAll(app);
  return found;
}
