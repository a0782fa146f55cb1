// The page's boxes in the three width bands: every value that changes between
// the bands, the grids of the board and the history, and the stage's overflow
// switch while the opening logo is on it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from './harness.mjs';
import { useBrowser } from './game-helpers.mjs';

const env = useBrowser();

/** Opens the page with a saved game and waits until the script has drawn the board. */
async function openGame(viewport, drawn = []) {
  const p = await openPage(env.browser, env.server, { viewport, storage: JSON.stringify({ drawn }) });
  await p.page.waitForFunction(() => document.getElementById('number-board').children.length === 75);
  return p;
}

const clamp = (lo, x, hi) => Math.min(Math.max(x, lo), hi);
const bandOf = (width) => (width > 900 ? 'wide' : width > 600 ? 'medium' : 'narrow');

// Expectation kinds. px(): the getComputedStyle length, from the viewport {W, H};
// str(): the getComputedStyle text; typed(): the computed (not used) value, as
// computedStyleMap() gives it, for values that getComputedStyle only shows as pixels.
const px = (f) => ({ kind: 'px', f: typeof f === 'function' ? f : () => f });
const str = (s) => ({ kind: 'str', s });
const typed = (s) => ({ kind: 'typed', s });
/** Four sides of padding or margin, top right bottom left, each a number or a function of the viewport. */
const sides = (...v) => ({ kind: 'sides', v: v.map((x) => (typeof x === 'function' ? x : () => x)) });
/** A list of track sizes in pixels. */
const tracks = (f) => ({ kind: 'tracks', f });

/** The width of the machine's middle column, from the viewport alone. */
function middleColumn({ W }, band) {
  const inner = W - 2 * 0.01 * W;
  return band === 'wide' ? (inner - 2 * 0.01 * W) * 0.52 : inner * 0.64;
}
const logoWidth = (v, band) => (band === 'wide' ? Math.min(1.3 * middleColumn(v, band), 1200) : 1.1 * middleColumn(v, band));
const logoMaxHeight = ({ H }, band) => (band === 'wide' ? Math.min(0.38 * H, 400) : 0.32 * H);
const historyCell = ({ H }, band) => ({ wide: clamp(24, 0.035 * H, 38), medium: 26, narrow: 24 })[band];

// [selector, property, wide, medium, narrow]; a missing value repeats the one
// before it. Every matching element is checked.
const rows = [
  ['header', 'height', px(({ H }) => Math.max(0.05 * H, 36)), undefined, typed('auto')],
  ['header', 'min-height', px(36), undefined, px(50)],
  ['header', 'padding', sides(0, ({ W }) => 0.02 * W, 0, ({ W }) => 0.02 * W), undefined, sides(10, 10, 10, 10)],
  ['header', 'align-items', str('center'), undefined, str('flex-start')],
  ['header', 'justify-content', str('space-between')],
  ['header', 'gap', str('12px')],
  ['.brand', 'font-size', px(({ W }) => clamp(12, 0.012 * W, 20)), undefined, px(11)],
  ['.brand', 'white-space', str('normal'), undefined, str('nowrap')],
  ['.tools', 'gap', str('8px'), undefined, str('4px')],
  ['.tools', 'flex-wrap', str('nowrap'), undefined, str('wrap')],
  ['.tools', 'justify-content', str('normal'), undefined, str('flex-end')],
  ['.tools button', 'font-size', px(({ W }) => clamp(10, 0.01 * W, 15)), undefined, px(9)],
  ['.tools button', 'padding', sides(5, 12, 5, 12), undefined, sides(4, 7, 4, 7)],
  ['.machine', 'grid-template-columns',
    typed('minmax(0px, 24fr) minmax(0px, 52fr) minmax(0px, 24fr)'),
    typed('minmax(0px, 18fr) minmax(0px, 64fr) minmax(0px, 18fr)')],
  ['.machine', 'grid-template-columns',
    tracks((v, band) => {
      const middle = middleColumn(v, band);
      const outer = middle * (band === 'wide' ? 24 / 52 : 18 / 64);
      return [outer, middle, outer];
    })],
  ['.machine', 'column-gap', px(({ W }) => 0.01 * W), px(0)],
  ['.machine', 'row-gap', px(0)],
  ['.machine', 'align-content', str('start')],
  ['.machine', 'padding', sides(0, ({ W }) => 0.01 * W, ({ H }) => 0.01 * H, ({ W }) => 0.01 * W)],
  ['.mascot', 'height', px(({ H }) => Math.min(0.88 * H, 950)), px(({ H }) => Math.min(0.8 * H, 950)), px(({ H }) => Math.min(0.7 * H, 950))],
  ['.mascot', 'max-height', px(950)],
  ['.mascot', 'width', typed('100%')],
  ['.stage', 'height', px(({ H }) => 0.46 * H), undefined, px(({ H }) => 0.4 * H)],
  ['.stage', 'padding', sides(0, 0, 0, 0)],
  ['#number', 'font-size', px(({ W, H }) => Math.min(0.44 * H, 0.329 * W)), undefined, px(({ W, H }) => Math.min(0.36 * H, 0.43 * W))],
  ['#number', 'line-height', typed('1')],
  ['.opening-logo', 'width', typed('min(130%, 1200px)'), typed('110%')],
  ['.opening-logo', 'width', px((v, band) => logoWidth(v, band))],
  ['.opening-logo', 'max-height', px((v, band) => logoMaxHeight(v, band))],
  ['.opening-logo', 'height', px((v, band) => Math.min(logoWidth(v, band) / 3, logoMaxHeight(v, band)))],
  ['.opening-logo', 'max-width', str('none')],
  ['#announcement', 'font-size', px(({ H }) => clamp(12, 0.016 * H, 20))],
  ['#announcement', 'min-height', px(({ H }) => 0.024 * H)],
  ['#announcement', 'margin', sides(0, 0, ({ H }) => 0.01 * H, 0)],
  ['.draw', 'width', px(({ W }) => Math.min(460, 0.75 * W))],
  ['.draw', 'height', px(({ H }) => Math.max(0.07 * H, 42))],
  ['.draw', 'font-size', px(({ H }) => clamp(19, 0.03 * H, 32))],
  ['.draw', 'padding', sides(8, 15, 8, 15)],
  ['.details', 'gap', str('14px')],
  ['.details', 'min-height', px(({ H }) => 0.03 * H)],
  ['.details', 'margin-top', px(({ H }) => 0.014 * H)],
  ['.details', 'font-size', px(({ H }) => clamp(10, 0.013 * H, 15))],
  ['.keyboard', 'display', str('block'), undefined, str('none')],
  ['.history-panel', 'grid-template-columns', typed('1fr auto'), undefined, typed('1fr')],
  ['.history-panel', 'gap', str('7px')],
  ['.history-panel', 'padding', sides(9, 10, 9, 10)],
  ['.history-panel', 'margin', sides(0, 0, 8, 0)],
  ['.history-panel', 'font-size', px(11)],
  ['#save-note', 'display', str('block'), undefined, str('none')],
  ['#save-note', 'font-size', px(10)],
  ['#history', 'grid-template-columns', typed('repeat(20, minmax(0px, 1fr))'), undefined, typed('repeat(10, minmax(0px, 1fr))')],
  ['#history', 'gap', str('6px'), str('3px')],
  ['#history', 'grid-auto-rows', px((v, band) => historyCell(v, band))],
  ['#history', 'min-height', px((v, band) => historyCell(v, band)), undefined, px(51)],
  ['#history li', 'height', px((v, band) => historyCell(v, band))],
  ['#history li', 'font-size', px(({ H }) => clamp(12, 0.017 * H, 19)), px(12), px(11)],
  ['.number-panel', 'padding', sides(10, 10, 10, 10), undefined, sides(7, 4, 7, 4)],
  ['.number-panel-heading', 'flex-direction', str('row'), undefined, str('column')],
  ['.number-panel-heading', 'align-items', str('center'), undefined, str('flex-start')],
  ['.number-panel-heading', 'gap', str('8px'), undefined, str('4px')],
  ['.number-panel-heading', 'margin-bottom', px(8)],
  ['#number-panel-title', 'font-size', px(13)],
  ['.number-panel-heading > span', 'font-size', px(10)],
  ['#number-board', 'gap', str('5px'), undefined, str('3px')],
  ['#number-board li', 'height', px(({ H }) => clamp(25, 0.03 * H, 34)), undefined, px(24)],
  ['#number-board li', 'font-size', px(({ H }) => clamp(13, 0.017 * H, 19)), undefined, px(11)],
];

function expectationFor(row, band) {
  const [, , wide, medium, narrow] = row;
  const m = medium ?? wide;
  return { wide, medium: m, narrow: narrow ?? m }[band];
}

const TOLERANCE = 0.05; // layout rounds used sizes to 1/64 px

test('every box takes the values of its width band', async () => {
  // Heights vary so that the clamps and minimums bind at both ends somewhere.
  const viewports = [[1440, 950], [901, 560], [900, 1000], [601, 700], [600, 500], [400, 850]];
  const failures = [];
  await Promise.all(viewports.map(async ([W, H]) => {
    const band = bandOf(W);
    const p = await openGame({ width: W, height: H }, [7, 21, 40, 63]);
    // The logo rows need the logo on the stage; the other rows need the list items.
    await p.page.evaluate(() => {
      document.getElementById('opening-logo').hidden = false;
    });
    const props = [...new Set(rows.flatMap(([sel, prop, ...v]) => {
      const kinds = v.filter(Boolean).map((e) => e.kind);
      return kinds.includes('sides') ? ['top', 'right', 'bottom', 'left'].map((s) => `${sel}|${prop}-${s}`) : [`${sel}|${prop}`];
    }))];
    const seen = await p.page.evaluate((props) => Object.fromEntries(props.map((key) => {
      const [sel, prop] = key.split('|');
      const els = [...document.querySelectorAll(sel)];
      return [key, els.map((e) => ({ css: getComputedStyle(e).getPropertyValue(prop), typed: String(e.computedStyleMap().get(prop)) }))];
    })), props);
    const v = { W, H };
    for (const row of rows) {
      const [sel, prop] = row;
      const want = expectationFor(row, band);
      const where = `${W}x${H} (${band}) ${sel} ${prop}`;
      const check = (key, ok, describe) => {
        const values = seen[key];
        if (!values.length) failures.push(`${where}: no element`);
        for (const got of values) if (!ok(got)) failures.push(`${where}: got ${JSON.stringify(got)}, want ${describe}`);
      };
      if (want.kind === 'px') {
        const n = want.f(v, band);
        check(`${sel}|${prop}`, (g) => Math.abs(parseFloat(g.css) - n) <= TOLERANCE && g.css.endsWith('px'), `${n}px`);
      } else if (want.kind === 'str') {
        check(`${sel}|${prop}`, (g) => g.css === want.s, want.s);
      } else if (want.kind === 'typed') {
        check(`${sel}|${prop}`, (g) => g.typed === want.s, want.s);
      } else if (want.kind === 'sides') {
        ['top', 'right', 'bottom', 'left'].forEach((s, i) => {
          const n = want.v[i](v, band);
          check(`${sel}|${prop}-${s}`, (g) => Math.abs(parseFloat(g.css) - n) <= TOLERANCE, `${prop}-${s} ${n}px`);
        });
      } else if (want.kind === 'tracks') {
        const list = want.f(v, band);
        check(`${sel}|${prop}`, (g) => {
          const got = g.css.split(' ').map(parseFloat);
          return got.length === list.length && got.every((x, i) => Math.abs(x - list[i]) <= 0.1);
        }, list.map((x) => `${x.toFixed(2)}px`).join(' '));
      }
    }
    await p.close();
  }));
  assert.deepEqual(failures.sort(), []);
});

test('the board is always fifteen by five, the history one row outside the narrow band', async () => {
  const twenty = [3, 18, 75, 1, 44, 60, 9, 27, 33, 71, 12, 50, 5, 66, 38, 14, 29, 57, 70, 2];
  const board = Array.from({ length: 5 }, (_, k) => Array.from({ length: 15 }, (_, i) => 15 * k + i + 1));
  // Extremes of each band: very wide and low, tall and narrow, and the band edges.
  await Promise.all([[2560, 480], [1440, 950], [901, 1400], [900, 420], [601, 1200], [600, 900], [320, 640]].map(async ([W, H]) => {
    const p = await openGame({ width: W, height: H }, twenty);
    const layout = await p.page.evaluate(() => {
      // The list's numbers grouped by the row they are laid out in (by their top edge).
      const rowsOf = (s) => {
        const byTop = new Map();
        for (const li of document.querySelectorAll(s)) {
          const top = Math.round(li.getBoundingClientRect().top);
          if (!byTop.has(top)) byTop.set(top, []);
          byTop.get(top).push(Number(li.textContent));
        }
        return [...byTop.entries()].sort((a, b) => a[0] - b[0]).map(([, items]) => items);
      };
      return { board: rowsOf('#number-board > li'), history: rowsOf('#history > li') };
    });
    assert.deepEqual(layout.board, board, `${W}x${H}`);
    const expected = bandOf(W) === 'narrow' ? [twenty.slice(0, 10), twenty.slice(10)] : [twenty];
    assert.deepEqual(layout.history, expected, `${W}x${H}`);
    await p.close();
  }));
});

test('in the narrow band the eleventh number starts the second history row', async () => {
  const eleven = [8, 16, 24, 32, 40, 48, 56, 64, 72, 1, 2];
  const p = await openGame({ width: 400, height: 800 }, eleven);
  const history = await p.page.evaluate(() => {
    const items = [...document.querySelectorAll('#history > li')].map((li) => li.getBoundingClientRect());
    return { tops: items.map((r) => Math.round(r.top)), lefts: items.map((r) => Math.round(r.left)) };
  });
  assert.equal(new Set(history.tops.slice(0, 10)).size, 1);
  assert.ok(history.tops[10] > history.tops[0]);
  assert.equal(history.lefts[10], history.lefts[0], 'the second row starts at the left');
  await p.close();
});

test('the history reserves its height before the first draw, so nothing below it moves', async () => {
  const measure = (p) => p.page.evaluate(() => ({
    list: document.getElementById('history').getBoundingClientRect().height,
    board: document.getElementById('number-board').getBoundingClientRect().top,
  }));
  await Promise.all([[1440, 950], [800, 700], [400, 800]].map(async ([W, H]) => {
    const p = await openGame({ width: W, height: H }, []);
    const empty = await measure(p);
    assert.ok(empty.list > 0, `${W}: the empty history has height`);
    // The first draw, as the operator makes it: a spin, then the stop.
    await p.page.keyboard.press('Space');
    await p.page.keyboard.press('Space');
    assert.equal(await p.page.locator('#history > li').count(), 1);
    assert.deepEqual(await measure(p), empty, `${W}: first number`);
    const full = await openGame({ width: W, height: H }, Array.from({ length: 20 }, (_, i) => i + 1));
    assert.deepEqual(await measure(full), empty, `${W}: twenty numbers`);
    await Promise.all([p.close(), full.close()]);
  }));
});

test('the stage lets the opening logo spread over the mascots, and clips once a number shows', async () => {
  for (const [W, H] of [[1440, 950], [800, 900], [400, 800]]) {
    const p = await openGame({ width: W, height: H }, []);
    const look = () => p.page.evaluate(() => {
      const stage = document.querySelector('.stage');
      const s = getComputedStyle(stage);
      const logo = document.getElementById('opening-logo');
      const number = document.getElementById('number');
      return {
        overflow: s.overflow,
        position: s.position,
        zIndex: s.zIndex,
        stage: stage.getBoundingClientRect().toJSON(),
        logo: logo.getBoundingClientRect().toJSON(),
        mascots: [...document.querySelectorAll('.mascot')].map((m) => m.getBoundingClientRect().toJSON()),
        logoDisplay: getComputedStyle(logo).display,
        numberDisplay: getComputedStyle(number).display,
      };
    });
    const before = await look();
    assert.deepEqual([before.overflow, before.position, before.zIndex], ['visible', 'relative', '1'], `${W}: logo shown`);
    assert.equal(before.numberDisplay, 'none', `${W}: the hidden number takes no room`);
    // Wider than the middle column on both sides, reaching into the mascots' columns.
    assert.ok(before.logo.left < before.stage.left && before.logo.right > before.stage.right, `${W}: logo overhangs`);
    assert.ok(before.logo.left < before.mascots[0].right && before.logo.right > before.mascots[1].left, `${W}: logo over the mascots`);

    // Show a number the way the script does: number shown, logo hidden.
    await p.page.evaluate(() => {
      const number = document.getElementById('number');
      number.textContent = '75';
      number.hidden = false;
      document.getElementById('opening-logo').hidden = true;
    });
    const afterShow = await look();
    assert.deepEqual([afterShow.overflow, afterShow.position, afterShow.zIndex], ['hidden', 'static', 'auto'], `${W}: number shown`);
    assert.equal(afterShow.logoDisplay, 'none', `${W}: the hidden logo is not displayed`);
    assert.equal(afterShow.numberDisplay, 'block');
    await p.close();
  }
});

test('the mascots stand over the whole grid and let clicks through', async () => {
  const p = await openGame({ width: 1440, height: 950 }, []);
  const mascots = await p.page.evaluate(() => [...document.querySelectorAll('.mascot')].map((m) => {
    const s = getComputedStyle(m);
    return [s.display, s.gridRowStart, s.gridRowEnd, s.gridColumnStart, s.alignSelf, s.objectFit, s.pointerEvents, s.userSelect];
  }));
  assert.deepEqual(mascots, [
    ['block', '1', '5', '1', 'center', 'contain', 'none', 'none'],
    ['block', '1', '5', '3', 'center', 'contain', 'none', 'none'],
  ]);
  // A click on the logo's overhang over a mascot reaches the stage, not the picture.
  const hit = await p.page.evaluate(() => {
    const m = document.querySelector('.mascot-left').getBoundingClientRect();
    return document.elementFromPoint(m.left + m.width / 2, m.top + m.height / 2)?.tagName;
  });
  assert.notEqual(hit, 'IMG');
  await p.close();
});

test('a very low window falls back to the minimum sizes and scrolls', async () => {
  const p = await openGame({ width: 1440, height: 300 }, [10, 20]);
  const got = await p.page.evaluate(() => ({
    header: document.querySelector('header').getBoundingClientRect().height,
    draw: document.getElementById('draw').getBoundingClientRect().height,
    cell: document.querySelector('#number-board > li').getBoundingClientRect().height,
    history: document.querySelector('#history > li').getBoundingClientRect().height,
    scrolls: document.documentElement.scrollHeight > innerHeight,
  }));
  assert.deepEqual(got, { header: 36, draw: 42, cell: 25, history: 24, scrolls: true });
  await p.close();
});

test('every text of the save note stays on its line beside the label, and moves nothing', async () => {
  // The damaged game's note is the longest; the narrow band shows no note at all.
  const notes = ['自動保存', 'この環境では自動保存できません', '保存されたゲームを読み込めず、別に保管しました'];
  for (const [W, H] of [[1440, 950], [901, 560], [800, 600], [601, 700], [600, 500]]) {
    const p = await openGame({ width: W, height: H }, [10, 20]);
    const boxes = await p.page.evaluate((texts) => texts.map((text) => {
      const note = document.getElementById('save-note');
      note.textContent = text;
      const panel = note.parentElement.getBoundingClientRect();
      const box = note.getBoundingClientRect();
      const label = note.parentElement.firstElementChild;
      const line = (el) => parseFloat(getComputedStyle(el).lineHeight) || parseFloat(getComputedStyle(el).fontSize) * 1.6;
      return {
        shown: note.getClientRects().length > 0,
        oneLine: box.height <= line(note) + 1 && label.getBoundingClientRect().height <= line(label) + 1,
        inside: box.right <= panel.right - 10 + 0.5 && box.left >= label.getBoundingClientRect().right,
        panel: [panel.width, panel.height],
        history: document.getElementById('history').getBoundingClientRect().top,
      };
    }), notes);
    for (const [i, box] of boxes.entries()) {
      const where = `${W}×${H}: ${notes[i]}`;
      assert.equal(box.shown, W > 600, where);
      if (box.shown) assert.deepEqual([box.oneLine, box.inside], [true, true], where);
      assert.deepEqual([box.panel, box.history], [boxes[0].panel, boxes[0].history], `${where}: nothing moves`);
    }
    await p.close();
  }
});
