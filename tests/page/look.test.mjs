// The page's look: type, palette, the states of buttons and board cells, the
// reset dialog, the reveal animation and what reduced motion does to it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from './harness.mjs';
import { useBrowser } from './game-helpers.mjs';

const env = useBrowser();

async function openGame(drawn, options = {}) {
  const p = await openPage(env.browser, env.server, { storage: JSON.stringify({ drawn }), ...options });
  await p.page.waitForFunction(() => document.getElementById('number-board').children.length === 75);
  return p;
}

/** '#rrggbb', '#rrggbbaa', '#rgba' or 'white' as [r, g, b, alpha]. */
function hexColour(hex) {
  if (hex === 'white') return [255, 255, 255, 1];
  let h = hex.slice(1);
  if (h.length <= 4) h = [...h].map((c) => c + c).join('');
  const n = h.match(/../g).map((x) => parseInt(x, 16));
  return [n[0], n[1], n[2], n.length === 4 ? n[3] / 255 : 1];
}

/** A computed 'rgb(…)' or 'rgba(…)' as [r, g, b, alpha]. */
function cssColour(text) {
  const m = /^rgba?\(([^)]*)\)$/.exec(text);
  if (!m) return null;
  const n = m[1].split(',').map(Number);
  return [n[0], n[1], n[2], n.length === 4 ? n[3] : 1];
}

const sameColour = (got, hex) => {
  const a = cssColour(got);
  const b = hexColour(hex);
  return a !== null && a.slice(0, 3).every((x, i) => x === b[i]) && Math.abs(a[3] - b[3]) < 0.003;
};

// Expectations: c() a colour, em() a length in em of the element's own font
// size; anything else is the computed text itself.
const c = (hex) => ({ colour: hex });
const em = (n) => ({ em: n });

/** Reads the properties of rows [selector, property, expected, pseudo?] and lists the mismatches. */
async function mismatches(page, rows, label = '') {
  const got = await page.evaluate((rows) => rows.map(([sel, prop, , pseudo]) => {
    const el = document.querySelector(sel);
    if (!el) return null;
    const s = getComputedStyle(el, pseudo);
    return { value: s.getPropertyValue(prop), fontSize: parseFloat(getComputedStyle(el).fontSize) };
  }), rows);
  const bad = [];
  rows.forEach(([sel, prop, want, pseudo], i) => {
    const g = got[i];
    const where = `${label}${sel}${pseudo ?? ''} ${prop}`;
    if (g === null) return bad.push(`${where}: no element`);
    let ok;
    if (want?.colour) ok = sameColour(g.value, want.colour);
    else if (want?.em !== undefined) ok = Math.abs(parseFloat(g.value) - want.em * g.fontSize) < 0.01;
    else ok = g.value === want;
    if (!ok) bad.push(`${where}: got ${JSON.stringify(g.value)}, want ${JSON.stringify(want)}`);
  });
  return bad;
}

/** Rows for a border on the given sides. */
const border = (sel, width, style, colour, sidesList = ['top', 'right', 'bottom', 'left']) => sidesList.flatMap((s) => [
  [sel, `border-${s}-width`, width],
  [sel, `border-${s}-style`, style],
  [sel, `border-${s}-color`, c(colour)],
]);
const radius = (sel, r) => ['top-left', 'top-right', 'bottom-right', 'bottom-left'].map((k) => [sel, `border-${k}-radius`, r]);

const PAGE_FONT = '"Yu Gothic", Meiryo, sans-serif';

test('type, palette and the states of the board cells', async () => {
  // 30 is the latest; 75 and 1 are not called; 5 is called but not latest.
  const p = await openGame([5, 30]);
  const cell = (n) => `#number-board > li:nth-child(${n})`;
  const rows = [
    ['html', 'background-color', c('#bd2035')],
    ['html', 'color', c('#fff7e8')],
    ['html', 'font-family', PAGE_FONT],
    ['html', 'font-synthesis', 'none'],
    ['body', 'background-image', 'radial-gradient(at 50% 35%, rgb(227, 77, 84), rgb(189, 32, 53) 75%)'],
    ['body', 'margin-top', '0px'],
    // The font reaches every element, buttons included, and synthesis stays off.
    ...['.brand', '#sound', '#draw', '#announcement', '#number-panel-title', '#cancel-reset', '#confirm-reset']
      .flatMap((sel) => [[sel, 'font-family', PAGE_FONT], [sel, 'font-synthesis', 'none']]),
    ['.brand', 'font-weight', '900'],
    ['.brand', 'letter-spacing', '3px'],
    // The general button, seen on a tool button.
    ...border('#sound', '1px', 'solid', '#ffffff45'),
    ...radius('#sound', '8px'),
    ['#sound', 'background-color', c('#ffffff12')],
    ['#sound', 'color', c('#fff7e8')],
    ['#sound', 'cursor', 'pointer'],
    ['#draw', 'background-color', c('#ffda75')],
    ['#draw', 'color', c('#703625')],
    ...border('#draw', '2px', 'solid', '#fff1bf'),
    ...radius('#draw', '50px'),
    ['#draw', 'box-shadow', 'rgb(134, 51, 39) 0px 4px 0px 0px'],
    ['#draw', 'font-weight', '900'],
    ['#draw', 'letter-spacing', em(0.15)],
    ['#draw', 'cursor', 'pointer'],
    ['#draw', 'opacity', '1'],
    ['#number', 'font-family', '"Arial Black", Arial, sans-serif'],
    ['#number', 'font-weight', '900'],
    ['#number', 'font-variant-numeric', 'tabular-nums'],
    ['#number', 'letter-spacing', em(-0.055)],
    ['#number', 'padding-right', em(0.055)],
    ['#number', 'color', c('#fff8dc')],
    ['#number', 'opacity', '1'],
    ['#count', 'color', c('#ffe093')],
    ['#remaining', 'color', c('#ffe093')],
    ['#announcement', 'color', c('#fff7e8')],
    ['.keyboard', 'opacity', '0.7'],
    ['.history-panel', 'background-color', c('#791e2d25')],
    ...border('.history-panel', '1px', 'solid', '#ffffff25', ['top']),
    ...['right', 'bottom', 'left'].map((s) => ['.history-panel', `border-${s}-width`, '0px']),
    ...radius('.history-panel', '12px'),
    ['.history-panel > span:first-child', 'opacity', '0.7'],
    ['#save-note', 'opacity', '0.7'],
    // History items: the older one plain, the latest (last) one yellow.
    ...border('#history > li:first-child', '1px', 'solid', '#ffffff55'),
    ...radius('#history > li:first-child', '50%'),
    ['#history > li:first-child', 'background-color', c('#0000')],
    ['#history > li:first-child', 'color', c('#fff7e8')],
    ['#history > li:first-child', 'font-family', 'Arial, sans-serif'],
    ['#history > li:first-child', 'font-weight', '700'],
    ['#history > li:last-child', 'background-color', c('#ffda75')],
    ['#history > li:last-child', 'color', c('#703625')],
    ...border('#history > li:last-child', '1px', 'solid', '#ffda75'),
    ['.number-panel', 'background-color', c('#791e2d45')],
    ...border('.number-panel', '1px', 'solid', '#ffffff30'),
    ...radius('.number-panel', '12px'),
    ['.number-panel-heading > span', 'opacity', '0.8'],
    ['#number-panel-title', 'font-weight', '700'],
    // Board cells in their three states; 75, the board's last item, is plain.
    ...[[1, '#551324', '#e3a9ad', '#ffffff28', 'none'], [75, '#551324', '#e3a9ad', '#ffffff28', 'none'],
      [5, '#ffda75', '#54271b', '#fff1be', 'none'], [30, '#ffda75', '#54271b', '#fff1be', 'solid']]
      .flatMap(([n, bg, fg, line, outline]) => [
        [cell(n), 'background-color', c(bg)],
        [cell(n), 'color', c(fg)],
        ...border(cell(n), '1px', 'solid', line),
        ...radius(cell(n), '5px'),
        [cell(n), 'font-family', 'Arial, sans-serif'],
        [cell(n), 'font-weight', '700'],
        [cell(n), 'outline-style', outline],
      ]),
    [cell(30), 'outline-width', '2px'],
    [cell(30), 'outline-color', c('white')],
    [cell(30), 'outline-offset', '0px'],
  ];
  assert.deepEqual(await mismatches(p.page, rows), []);
  // The shadow sits straight below the digits, .012em down, without blur:
  // drawn as the same digits once more, behind them, in the shadow's colour.
  const shadow = await p.page.evaluate(() => {
    const n = document.getElementById('number');
    const s = getComputedStyle(n);
    const b = getComputedStyle(n, '::before');
    // The layer's type must be the number's own, or its digits would not line up.
    const type = (x) => [x.fontFamily, x.fontWeight, x.fontSize, x.letterSpacing, x.fontVariantNumeric, x.lineHeight].join(' | ');
    return {
      text: n.textContent, size: parseFloat(s.fontSize), own: s.textShadow,
      layer: [b.content, b.position, b.zIndex, b.left, b.top, b.color, b.whiteSpace].join(' | '),
      type: [type(b), type(s)],
      numberStack: [s.position, s.zIndex].join(' '),
      transform: b.transform,
    };
  });
  assert.equal(shadow.own, 'none');
  assert.equal(shadow.text, '30');
  assert.equal(shadow.numberStack, 'absolute 0');
  // The layer's text is the number's (and hidden from assistive technology).
  assert.equal(shadow.layer, '"30" / "" | absolute | -1 | 0px | 0px | rgb(132, 27, 44) | nowrap');
  assert.equal(shadow.type[0], shadow.type[1]);
  const m = /^matrix\(1, 0, 0, 1, 0, ([\d.]+)\)$/.exec(shadow.transform);
  assert.ok(m, shadow.transform);
  assert.ok(Math.abs(Number(m[1]) - 0.012 * shadow.size) < 0.01, shadow.transform);
  await p.close();
});

test('buttons react to hover and press at once; a finished game greys out the draw button', async () => {
  const p = await openGame([1]);
  const { page } = p;
  const style = (id, prop) => page.evaluate(([id, prop]) => getComputedStyle(document.getElementById(id)).getPropertyValue(prop), [id, prop]);

  await page.hover('#sound');
  assert.ok(sameColour(await style('sound', 'background-color'), '#ffffff25'));
  await page.hover('#draw');
  assert.ok(sameColour(await style('draw', 'background-color'), '#ffe6a0'));
  await page.mouse.down();
  assert.equal(await style('draw', 'transform'), 'matrix(1, 0, 0, 1, 0, 3)');
  assert.equal(await style('draw', 'box-shadow'), 'none');
  await page.mouse.move(0, 0);
  await page.mouse.up();
  assert.equal(await style('draw', 'transform'), 'none');
  await p.close();

  const all = Array.from({ length: 75 }, (_, i) => 75 - i);
  const done = await openGame(all);
  const s = (prop) => done.page.evaluate((prop) => getComputedStyle(document.getElementById('draw')).getPropertyValue(prop), prop);
  assert.equal(await done.page.evaluate(() => document.getElementById('draw').disabled), true);
  assert.equal(await s('opacity'), '0.6');
  assert.equal(await s('cursor'), 'default');
  // A button that cannot be pressed does not light up or move as if it could.
  await done.page.hover('#draw');
  await done.page.mouse.down();
  assert.ok(sameColour(await s('background-color'), '#ffda75'));
  assert.equal(await s('transform'), 'none');
  await done.page.mouse.up();
  await done.close();
});

test('no button shows a focus ring, however it gets the focus', async () => {
  // Record each button's look at the moment it receives the focus, before the
  // page's own focus guard takes the focus away again.
  const p = await openGame([], {
    initScript: () => {
      window.__focusSeen = [];
      window.addEventListener('focusin', (e) => {
        if (!(e.target instanceof HTMLButtonElement)) return;
        const s = getComputedStyle(e.target);
        window.__focusSeen.push({
          id: e.target.id, focus: e.target.matches(':focus'), visible: e.target.matches(':focus-visible'),
          outline: s.outlineStyle,
        });
      }, true);
    },
  });
  const { page } = p;
  await page.keyboard.press('Shift'); // keyboard modality, so a script focus counts as visible focus
  await page.evaluate(() => ['sound', 'fullscreen', 'reset', 'draw'].forEach((id) => document.getElementById(id).focus()));
  await page.click('#reset'); // the modal dialog focuses its first button itself
  await page.evaluate(() => ['confirm-reset', 'cancel-reset'].forEach((id) => document.getElementById(id).focus()));
  await page.keyboard.press('Tab');
  const seen = await page.evaluate(() => window.__focusSeen);
  const ids = new Set(seen.map((s) => s.id));
  for (const id of ['sound', 'fullscreen', 'reset', 'draw', 'cancel-reset', 'confirm-reset']) assert.ok(ids.has(id), `${id} was focused`);
  assert.ok(seen.every((s) => s.focus && s.visible), JSON.stringify(seen));
  assert.deepEqual(seen.filter((s) => s.outline !== 'none'), []);
  await p.close();
});

test('the reset dialog and its backdrop', async () => {
  for (const [W, H] of [[1440, 950], [400, 800]]) {
    const p = await openGame([3, 9], { viewport: { width: W, height: H } });
    const { page } = p;
    await page.click('#reset');
    assert.equal(await page.evaluate(() => document.getElementById('reset-dialog').open), true);
    const d = '#reset-dialog';
    const rows = [
      [d, 'background-color', c('white')],
      ...['top', 'right', 'bottom', 'left'].map((s) => [d, `border-${s}-width`, '0px']),
      ...radius(d, '18px'),
      [d, 'max-width', `${0.9 * W}px`],
      ...['top', 'right', 'bottom', 'left'].map((s) => [d, `padding-${s}`, '28px']),
      [d, 'color', c('#433831')],
      [d, 'box-shadow', 'rgba(0, 0, 0, 0.267) 0px 20px 80px 0px'],
      [d, 'background-color', c('#25131b99'), '::backdrop'],
      [`${d} h2`, 'font-size', '19px'],
      [`${d} h2`, 'margin-top', em(0.83)],
      [`${d} h2`, 'margin-bottom', em(0.83)],
      [`${d} p`, 'font-size', '13px'],
      [`${d} p`, 'margin-top', '18px'],
      [`${d} p`, 'margin-bottom', '25px'],
      [`${d} p`, 'margin-left', '0px'],
      [`${d} p`, 'margin-right', '0px'],
      [`${d} > div`, 'display', 'flex'],
      [`${d} > div`, 'justify-content', 'flex-end'],
      [`${d} > div`, 'gap', '10px'],
      ...['#cancel-reset', '#confirm-reset'].flatMap((b) => [
        ...border(b, '1px', 'solid', '#e2dacc'),
        ...radius(b, '8px'),
        [b, 'padding-top', '8px'],
        [b, 'padding-left', '15px'],
        [b, 'font-size', '16px'],
        [b, 'cursor', 'pointer'],
      ]),
      ['#cancel-reset', 'background-color', c('#fffaf0')],
      ['#cancel-reset', 'color', c('#433831')],
      ['#confirm-reset', 'background-color', c('#c9293a')],
      ['#confirm-reset', 'color', c('white')],
    ];
    assert.deepEqual(await mismatches(page, rows, `${W}: `), []);

    // Centred in the viewport, within 90vw, the buttons at the right end in document order.
    const box = await page.evaluate(() => {
      const r = (id) => document.getElementById(id).getBoundingClientRect();
      return { dialog: r('reset-dialog').toJSON(), cancel: r('cancel-reset').toJSON(), confirm: r('confirm-reset').toJSON() };
    });
    assert.ok(Math.abs(box.dialog.left + box.dialog.width / 2 - W / 2) < 1, `${W}: centred across`);
    assert.ok(Math.abs(box.dialog.top + box.dialog.height / 2 - H / 2) < 1, `${W}: centred down`);
    assert.ok(box.dialog.width <= 0.9 * W + 0.01);
    assert.ok(box.cancel.right < box.confirm.left);
    assert.ok(Math.abs(box.confirm.right - (box.dialog.right - 28)) < 1, `${W}: buttons at the right end`);

    await page.hover('#cancel-reset');
    assert.deepEqual(await mismatches(page, [['#cancel-reset', 'background-color', c('#ffffff25')]], 'hovered: '), []);
    await page.hover('#confirm-reset');
    assert.deepEqual(await mismatches(page, [
      ['#confirm-reset', 'background-color', c('#c9293a')],
      ['#confirm-reset', 'color', c('white')],
      ['#cancel-reset', 'background-color', c('#fffaf0')],
    ], 'hovered: '), []);
    await p.close();
  }
});

test('empty lists show no placeholder, though other empty lists would', async () => {
  const p = await openGame([]);
  const got = await p.page.evaluate(() => {
    const after = (el) => getComputedStyle(el, '::after').content;
    const board = document.getElementById('number-board');
    board.replaceChildren();
    const other = document.body.appendChild(document.createElement('ol'));
    return { history: after(document.getElementById('history')), board: after(board), other: after(other) };
  });
  assert.deepEqual(got, { history: 'none', board: 'none', other: '"\u2014"' });
  const dash = await p.page.evaluate(() => getComputedStyle(document.querySelector('body > ol'), '::after').opacity);
  assert.equal(dash, '0.6');
  await p.close();
});

test('nothing on the page has a transition, and nothing animates at rest', async () => {
  const p = await openGame([10, 20, 30]);
  const { page } = p;
  const sweep = () => page.evaluate(() => {
    const found = [];
    for (const el of document.querySelectorAll('*')) {
      for (const pseudo of [null, '::before', '::after', '::backdrop']) {
        const s = getComputedStyle(el, pseudo);
        if (s.transitionDuration.split(',').some((t) => parseFloat(t) !== 0)) found.push(`${el.tagName}#${el.id}${pseudo ?? ''} transition ${s.transitionDuration}`);
        if (s.animationName !== 'none') found.push(`${el.tagName}#${el.id}${pseudo ?? ''} animation ${s.animationName}`);
      }
    }
    return found;
  });
  assert.deepEqual(await sweep(), []);
  await page.hover('#reset');
  await page.click('#reset');
  await page.hover('#cancel-reset');
  assert.deepEqual(await sweep(), []);
  await p.close();
});

/** Presses Space twice: a spin, then the stop that draws a number. */
async function drawOne(page) {
  await page.keyboard.press('Space');
  await page.keyboard.press('Space');
}

const numberMotion = (page) => page.evaluate(() => {
  const number = document.getElementById('number');
  const s = getComputedStyle(number);
  const animations = number.getAnimations();
  return {
    stage: number.closest('.stage').className,
    name: s.animationName,
    duration: s.animationDuration,
    timing: s.animationTimingFunction,
    count: s.animationIterationCount,
    running: animations.length,
    frames: animations[0]?.effect.getKeyframes().map((k) => [k.offset, k.transform]),
    opacity: s.opacity,
  };
});

test('a drawn number pops once, a spinning one is dimmed, a loaded one is still', async () => {
  const p = await openGame([4]);
  const { page } = p;
  assert.deepEqual(await numberMotion(page), {
    stage: 'stage', name: 'none', duration: '0s', timing: 'ease', count: '1', running: 0, frames: undefined, opacity: '1',
  });
  await page.keyboard.press('Space');
  const spinning = await numberMotion(page);
  assert.deepEqual([spinning.stage, spinning.name, spinning.opacity], ['stage rolling', 'none', '0.95']);
  await page.keyboard.press('Space');
  const popped = await numberMotion(page);
  assert.deepEqual(popped, {
    stage: 'stage reveal', name: 'pop', duration: '0.42s', timing: 'ease-out', count: '1', running: 1,
    frames: [[0, 'scale(0.85)'], [0.65, 'scale(1.05)'], [1, 'scale(1)']], opacity: '1',
  });
  // It plays again at the next draw, not only the first time.
  await page.evaluate(() => document.getElementById('number').getAnimations()[0].finish());
  await drawOne(page);
  assert.equal((await numberMotion(page)).running, 1);

  // A confirmed reset brings the logo back without any animation.
  await page.click('#reset');
  await page.click('#confirm-reset');
  const reset = await page.evaluate(() => ({
    logo: getComputedStyle(document.getElementById('opening-logo')).display,
    animations: document.getAnimations().length,
  }));
  assert.deepEqual(reset, { logo: 'block', animations: 0 });
  await p.close();
});

test('with reduced motion a drawn number shows at once, while the pressed button still moves', async () => {
  const p = await openGame([4], { reducedMotion: 'reduce' });
  const { page } = p;
  await drawOne(page);
  const motion = await numberMotion(page);
  assert.deepEqual([motion.stage, motion.name, motion.running], ['stage reveal', 'none', 0]);
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('number')).transform), 'none');
  assert.equal(await page.evaluate(() => document.getAnimations().length), 0);
  await page.hover('#draw');
  await page.mouse.down();
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('draw')).transform), 'matrix(1, 0, 0, 1, 0, 3)');
  await page.mouse.up();
  await p.close();
});
