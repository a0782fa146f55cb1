'use strict';

// MURBO BINGO: the whole game lives in this page. The only state is the list
// of drawn numbers; everything on screen follows from it after each change.

const $ = (id) => document.getElementById(id);
const KEY = 'web-bingo-v1';
// Where a saved game that could not be trusted is kept before the first save
// replaces it, so that its calls can still be recovered by hand. Never read
// as a game.
const rejectedKey = 'web-bingo-v1-rejected';
// What the note says from a start that kept such a game aside until the next save.
const keptAsideNote = '保存されたゲームを読み込めず、別に保管しました';
const ballCount = 75;

let drawn = [];
let sound = true;
let timer = null;
// The text of the last save, which its read-back expects to find.
let lastSaved = null;
// A save that the storage refused: the failure note stays until the page is loaded again.
let saveRefused = false;
// A save that the storage took but did not keep. Inside the program the host
// proves each save on the disk, so there the note follows the latest save; a
// plain browser cannot tell more and keeps the failure note.
let saveLost = false;
// Whether the stored text is one that start-up did not take for a game, not yet kept aside.
let rejectedStored = false;
// Whether this start kept a damaged game aside and no save has followed yet.
let keptAside = false;

let audio = null;
let rollSource = null;
let rollGain = null;
let activeVoices = [];

// ---- Game state ---------------------------------------------------------

// A saved game is trusted only if it could have been written by save():
// distinct whole numbers from 1 to 75, in any JSON notation.
function isSavedGame(value) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const list = value.drawn;
  if (!Array.isArray(list)) return false;
  const seen = new Set();
  for (const n of list) {
    if (typeof n !== 'number' || !Number.isInteger(n) || n < 1 || n > ballCount || seen.has(n)) return false;
    seen.add(n);
  }
  return true;
}

function showSaveFailure() {
  // The game goes on in memory; the operator only needs to know it will not survive a restart.
  $('save-note').textContent = 'この環境では自動保存できません';
}

// Inside the program the host says whether saves can reach the disk:
// 'held' while another window of the program has the saved game (this one
// then never writes it, so that game is never overwritten), 'full' while the
// data folder cannot take a write (the engine would keep the game in memory
// only, and say nothing). A plain browser has no host and always saves.
function hostSaveStatus() {
  try {
    const host = window.__HOST_SAVE__;
    if (host) return host.status();
  } catch {
    // Not the host's: as in a plain browser.
  }
  return 'saving';
}

function insideHost() {
  try {
    return Boolean(window.__HOST_SAVE__);
  } catch {
    return false;
  }
}

// The engine may accept a write that never reaches the disk (its folder or
// database unwritable, no room to open it): no error is raised, and the old
// value comes back a moment later. So each save is read back once the engine
// has had time to commit it (it writes in batches about half a second apart).
const saveCheckDelay = 1000;

// The rejected texts are kept as a list, oldest first: a later rejection is
// added, never put in place of an earlier one, and the same text is kept
// once. An entry is {at, text}, or {at, pieces} for a text moved aside in
// pieces (the names of the keys whose values, joined in order, are the text).
// A kept value that is not such a list (edited by hand) becomes the list's
// first text. Throws when storage will not take it.
function addKept(entry) {
  const kept = localStorage.getItem(rejectedKey);
  let list = [];
  if (kept !== null) {
    try {
      list = JSON.parse(kept);
    } catch {
      list = null;
    }
    if (!Array.isArray(list)) list = [{ at: null, text: kept }];
  }
  const same = entry.pieces
    ? (other) => other && Array.isArray(other.pieces) && other.pieces[0] === entry.pieces[0]
    : (other) => other && other.text === entry.text;
  if (!list.some(same)) {
    list.push(entry);
    localStorage.setItem(rejectedKey, JSON.stringify(list));
  }
}

// Storage holds about five million characters per page, whatever the key, so
// a text larger than what is left cannot be copied beside itself. It is moved
// aside in pieces instead, under `${rejectedKey}-${id}-${index}`: each piece
// is written first and only then cut from the text still under KEY, which
// carries a header while the move runs: the mark, the JSON {id, at, moved}
// and a line break before the rest. So the pieces and the rest together hold
// the whole text at every moment, and a move cut short (the program ended,
// the storage full) goes on where it stopped at the next start. The mark
// begins with a character JSON does not allow, so the text is never taken for
// a game meanwhile. A piece needs room beside the text until it is cut, so a
// text within a piece's size of the quota cannot be moved: it stays whole
// where it is.
const movingMark = '\u0000web-bingo-v1-moving ';
const pieceSize = 1 << 20;
const smallestPiece = 1 << 16;
const pieceKey = (id, index) => `${rejectedKey}-${id}-${index}`;

function movingState(text) {
  if (!text.startsWith(movingMark)) return null;
  const end = text.indexOf('\n');
  try {
    const head = JSON.parse(text.slice(movingMark.length, end));
    if (Number.isInteger(head.id) && Number.isInteger(head.moved) && head.moved >= 0 && typeof head.at === 'string') {
      return { id: head.id, at: head.at, moved: head.moved, rest: text.slice(end + 1) };
    }
  } catch {
    // Not our header after all: the text is kept as it is.
  }
  return null;
}

function moveAside(text) {
  const header = (move) => `${movingMark}${JSON.stringify({ id: move.id, at: move.at, moved: move.moved })}\n`;
  let move = movingState(text);
  const fresh = move === null;
  if (fresh) {
    move = { id: Date.now(), at: new Date().toISOString(), moved: 0, rest: text };
    localStorage.setItem(KEY, header(move) + text);
  }
  let size = pieceSize;
  while (move.rest.length > 0) {
    let cut = Math.min(size, move.rest.length);
    // The two halves of a surrogate pair stay in one piece.
    const unit = move.rest.charCodeAt(cut - 1);
    if (cut < move.rest.length && unit >= 0xd800 && unit < 0xdc00) cut--;
    try {
      // A piece left by a move cut short before its header counted it is written anew.
      localStorage.setItem(pieceKey(move.id, move.moved), move.rest.slice(0, cut));
    } catch (error) {
      if (size > smallestPiece) {
        size = Math.floor(size / 2);
        continue;
      }
      // Nothing moved yet: the text goes back as it was found, if storage lets it.
      if (fresh && move.moved === 0) {
        try {
          localStorage.setItem(KEY, text);
        } catch {
          // Whole under its header; the next start goes on from there.
        }
      }
      throw error;
    }
    move = { ...move, moved: move.moved + 1, rest: move.rest.slice(cut) };
    localStorage.setItem(KEY, header(move) + move.rest);
  }
  const pieces = [];
  for (let index = 0; index < move.moved; index++) pieces.push(pieceKey(move.id, index));
  addKept({ at: move.at, pieces });
  localStorage.removeItem(KEY);
}

// Keeps the text under KEY aside: copied into the list when there is room
// for it, moved aside in pieces when there is not. Throws when storage will
// take neither; the text is then still whole.
function keepStoredAside() {
  const text = localStorage.getItem(KEY);
  if (text === null) return;
  if (movingState(text) === null) {
    try {
      addKept({ at: new Date().toISOString(), text });
      return;
    } catch {
      // No room for a second copy: moved instead.
    }
  }
  moveAside(text);
}

// At a start that found a damaged game, in a window that saves: kept aside
// at once, so that the note can say so.
function keepAsideAtStart() {
  try {
    keepStoredAside();
  } catch {
    // Tried again at the first save, which does not replace it before.
    showSaveFailure();
    return;
  }
  rejectedStored = false;
  keptAside = true;
  $('save-note').textContent = keptAsideNote;
}

function save() {
  // The word on the damaged game lasts until the next draw or reset.
  if (keptAside) {
    keptAside = false;
    if ($('save-note').textContent === keptAsideNote) $('save-note').textContent = '自動保存';
  }
  const status = hostSaveStatus();
  if (status === 'held') {
    showSaveFailure();
    return;
  }
  write(JSON.stringify({ drawn }));
  if (status !== 'saving') showSaveFailure();
}

function write(text) {
  try {
    // The rejected game goes aside first; if it cannot, it is not replaced.
    if (rejectedStored) {
      keepStoredAside();
      rejectedStored = false;
    }
    localStorage.setItem(KEY, text);
  } catch {
    saveRefused = true;
    showSaveFailure();
    return;
  }
  lastSaved = text;
  setTimeout(() => confirmSave(text), saveCheckDelay);
}

function confirmSave(text) {
  // A later save is confirmed by its own read-back.
  if (text !== lastSaved) return;
  let stored = null;
  try {
    stored = localStorage.getItem(KEY);
  } catch {
    // Unreadable now: the save cannot be confirmed.
  }
  if (stored !== text) {
    saveLost = true;
    showSaveFailure();
  } else if (!saveRefused && (!saveLost || insideHost()) && hostSaveStatus() === 'saving') {
    // Saved after the disk had filled and then got room again, or after a lost save.
    saveLost = false;
    $('save-note').textContent = '自動保存';
  }
}

function onHostSaveStatus() {
  if (hostSaveStatus() !== 'saving') {
    showSaveFailure();
    return;
  }
  if (saveRefused || (saveLost && !insideHost())) return;
  if (lastSaved === null) {
    // Nothing of this page's waited for the disk.
    if (rejectedStored) keepAsideAtStart();
    else $('save-note').textContent = keptAside ? keptAsideNote : '自動保存';
    return;
  }
  // Room again: the game is written anew, since what the engine took while
  // the disk was full is in its memory only. It skips a write of the value
  // it already holds, so the same game in another text goes first.
  const text = JSON.stringify({ drawn });
  try {
    localStorage.setItem(KEY, `${text} `);
  } catch {
    // The real write below says how it went.
  }
  write(text);
}

// ---- Draw cycle -----------------------------------------------------------

function remainingNumbers() {
  const pool = [];
  for (let n = 1; n <= ballCount; n++) {
    if (!drawn.includes(n)) pool.push(n);
  }
  return pool;
}

// Uniform pick: values from the top slice of the 32-bit range, where the
// modulo would favour the low indexes, are thrown back.
function choose(pool) {
  const range = 4294967296;
  const limit = range - (range % pool.length);
  const value = new Uint32Array(1);
  do {
    crypto.getRandomValues(value);
  } while (value[0] >= limit);
  return pool[value[0] % pool.length];
}

function stage() {
  return $('ball').parentElement;
}

function setDrawButton(label, symbol) {
  const button = $('draw');
  const shown = button.lastElementChild;
  // Already showing it (a render after a reset, say): left as it is.
  if (button.childNodes.length === 2 && button.firstChild.nodeType === Node.TEXT_NODE &&
    button.firstChild.data === label + ' ' && shown && shown.tagName === 'SPAN' &&
    !shown.hasAttributes() && shown.textContent === symbol) return;
  const mark = document.createElement('span');
  mark.textContent = symbol;
  button.replaceChildren(label + ' ', mark);
}

function draw() {
  if (timer !== null) {
    finish();
    return;
  }
  const pool = remainingNumbers();
  if (pool.length === 0) return;
  stage().classList.remove('reveal');
  stage().classList.add('rolling');
  $('announcement').textContent = '抽選中… ストップで番号を決定！';
  setDrawButton('ストップ', '■');
  startRoll();
  // The candidates are only a show; the number is chosen at the stop.
  timer = setInterval(() => showNumber(choose(pool)), 75);
}

function finish() {
  if (timer === null) return;
  clearInterval(timer);
  timer = null;
  stopRoll();
  drawn.push(choose(remainingNumbers()));
  stage().classList.remove('rolling');
  stage().classList.add('reveal');
  render();
  save();
  beep(true);
  // Sound off or unavailable: no chime follows the roll.
  restAudio();
}

// ---- Rendering ------------------------------------------------------------

function showNumber(n) {
  const absent = n === undefined;
  const text = absent ? '' : String(n);
  $('number').textContent = text;
  // The stylesheet draws the digits' shadow from this copy, as a layer of plain text.
  $('number').dataset.shadow = text;
  $('number').hidden = absent;
  $('opening-logo').hidden = !absent;
}

// Writes a text only when it changes: an unchanged element is not laid out again.
function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

// The history after a draw is mostly the one before it: those items stay, the
// ones that fell out of the last twenty go and the new ones are added at the end.
function renderHistory() {
  const list = $('history');
  const shown = drawn.slice(-20).map(String);
  const items = [...list.children];
  let dropped = 0;
  while (!items.slice(dropped).every((item, i) => item.textContent === shown[i])) dropped++;
  if (dropped === items.length) list.replaceChildren();
  else for (const item of items.slice(0, dropped)) item.remove();
  const kept = list.children.length;
  for (const n of shown.slice(kept)) {
    const item = document.createElement('li');
    item.textContent = n;
    list.append(item);
  }
}

// The board's 75 cells are made once; a render then touches only the cells
// whose state changed (after a draw: the new number and the one before it).
// A cell ends up exactly as a freshly made one would be, down to the order of
// its attributes: class before aria-label, no class attribute when uncalled.
function renderBoard() {
  const board = $('number-board');
  if (board.children.length !== ballCount) {
    const cells = [];
    for (let n = 1; n <= ballCount; n++) {
      const cell = document.createElement('li');
      cell.textContent = String(n);
      cell.setAttribute('aria-label', `${n} 未抽選`);
      cells.push(cell);
    }
    board.replaceChildren(...cells);
  }
  const called = new Set(drawn);
  const latest = drawn.length ? drawn[drawn.length - 1] : undefined;
  for (let n = 1; n <= ballCount; n++) {
    const cell = board.children[n - 1];
    const isCalled = called.has(n);
    const className = isCalled ? (n === latest ? 'called latest' : 'called') : null;
    const label = `${n} ${isCalled ? '抽選済み' : '未抽選'}`;
    if (cell.getAttribute('class') === className && cell.getAttribute('aria-label') === label) continue;
    if (className === null) {
      cell.removeAttribute('class');
    } else if (!cell.hasAttribute('class')) {
      // Put back behind the class, where a new cell has it.
      cell.removeAttribute('aria-label');
      cell.setAttribute('class', className);
    } else {
      cell.setAttribute('class', className);
    }
    if (cell.getAttribute('aria-label') !== label) cell.setAttribute('aria-label', label);
  }
}

function render() {
  const count = drawn.length;
  const latest = count ? drawn[count - 1] : undefined;
  showNumber(latest);
  setText($('count'), String(count));
  setText($('remaining'), String(ballCount - count));

  renderHistory();

  $('draw').disabled = count === ballCount;
  if (count === ballCount) setText($('draw'), '抽選終了');
  else setDrawButton(count ? '次の番号へ' : 'スタート', '▶');

  if (count === ballCount) setText($('announcement'), 'すべての番号が出ました！');
  else if (count) setText($('announcement'), `${latest} の番号が出ました！（残り ${ballCount - count} 個）`);
  else setText($('announcement'), 'スタートを押して、ゲームをはじめよう！');

  renderBoard();
}

// ---- Full screen ----------------------------------------------------------

// The button tells which way its next press goes.
function labelFullscreen(full) {
  $('fullscreen').textContent = full ? '⛶ 全画面を終了' : '⛶ 全画面表示';
}

// Inside the host the window itself goes full screen through the bridge; in a
// plain browser the document's own full screen stands in for it.
async function changeFullscreen(force) {
  try {
    const handle = typeof __HOST__ !== 'undefined' && __HOST__ ? __HOST__.hostWindow() : null;
    if (handle) {
      const target = force === undefined ? !(await handle.queryFullScreen()) : force;
      await handle.applyFullScreen(target);
      labelFullscreen(target);
    } else if (document.fullscreenElement) {
      await document.exitFullscreen();
    } else if (force !== false && typeof document.documentElement.requestFullscreen === 'function') {
      await document.documentElement.requestFullscreen();
    }
  } catch {
    $('announcement').textContent = '全画面表示を変更できませんでした';
  }
}

// ---- Sound ----------------------------------------------------------------

function initAudio() {
  if (!sound) return false;
  try {
    if (!audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      audio = new Context();
    }
    // A context made outside a press may start suspended; nothing waits on it.
    const resumed = audio.resume();
    if (resumed) resumed.catch(() => {});
    return true;
  } catch {
    return false;
  }
}

function stopRoll() {
  const source = rollSource;
  const gain = rollGain;
  rollSource = null;
  rollGain = null;
  const detach = () => {
    if (source) source.disconnect();
    if (gain) gain.disconnect();
  };
  if (source) {
    try {
      source.stop();
      // The engine lets go of a stopped source (and its buffer) only once it
      // has rendered the stop, which it never does once cut off from the
      // output: so the silent chain is taken apart at the source's end.
      source.addEventListener('ended', detach, { once: true });
      return;
    } catch {
      // Never started: no end will be reported.
    }
  }
  detach();
}

// With nothing playing the context is suspended, so the audio device and the
// engine's audio thread rest until the next sound (initAudio resumes it). Not
// at once: waking the output takes the engine about half a second, which
// would swallow the start of a roll that follows a sound closely.
const restDelay = 5000;
let restTimer = null;

function restAudio() {
  if (!audio || rollSource || activeVoices.length > 0) return;
  clearTimeout(restTimer);
  restTimer = setTimeout(() => {
    restTimer = null;
    if (!audio || rollSource || activeVoices.length > 0) return;
    try {
      const suspended = audio.suspend();
      if (suspended) suspended.catch(() => {});
    } catch {
      // A context that cannot be suspended just keeps running.
    }
  }, restDelay);
}

function stopVoices() {
  for (const voice of activeVoices) {
    try {
      voice.stop();
    } catch {
      // Already stopped, or never started.
    }
  }
  activeVoices = [];
}

// Eight snare taps of decaying noise, loud and soft by turns, looped through a
// high-pass filter so the roll sounds bright rather than rumbling.
function startRoll() {
  stopRoll();
  stopVoices();
  if (!initAudio()) return;
  try {
    const rate = audio.sampleRate;
    const buffer = audio.createBuffer(1, Math.floor(rate * 0.4), rate);
    const samples = buffer.getChannelData(0);
    for (let i = 0; i < samples.length; i++) {
      const t = i / rate;
      const phase = t % 0.05;
      const tap = Math.floor(t / 0.05);
      const level = tap % 2 === 0 ? 0.75 : 0.48;
      samples[i] = (Math.random() * 2 - 1) * Math.exp(-100 * phase) * level;
    }
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.loop = true;
    const filter = audio.createBiquadFilter();
    filter.type = 'highpass';
    filter.frequency.value = 650;
    const gain = audio.createGain();
    gain.gain.value = 1;
    source.connect(filter);
    filter.connect(gain);
    gain.connect(audio.destination);
    rollSource = source;
    rollGain = gain;
    source.start();
  } catch {
    // Sound is a nicety; the draw goes on without it.
    stopRoll();
    restAudio();
  }
}

function beep(final = false) {
  if (!initAudio()) return;
  stopVoices();
  try {
    const now = audio.currentTime;
    // [frequency Hz, delay s, duration s]: C5 E5 G5, then the chord C6 E5 G5.
    const notes = final
      ? [[523.25, 0, 0.12], [659.25, 0.12, 0.12], [783.99, 0.24, 0.14],
        [1046.5, 0.38, 0.65], [659.25, 0.38, 0.65], [783.99, 0.38, 0.65]]
      : [[523.25, 0, 0.12]];
    for (const [frequency, delay, duration] of notes) {
      // Notes that start together share the peak, so the chord is no louder than one note.
      const peak = 0.99 / notes.filter((note) => note[1] === delay).length;
      const start = now + delay;
      const voice = audio.createOscillator();
      voice.type = 'triangle';
      voice.frequency.value = frequency;
      const gain = audio.createGain();
      gain.gain.setValueAtTime(0, start);
      gain.gain.linearRampToValueAtTime(peak, start + 0.012);
      gain.gain.exponentialRampToValueAtTime(0.001, start + duration);
      voice.connect(gain);
      gain.connect(audio.destination);
      voice.start(start);
      voice.stop(start + duration + 0.02);
      activeVoices.push(voice);
      voice.addEventListener('ended', () => {
        voice.disconnect();
        gain.disconnect();
        // The list may have been replaced since; only this voice leaves it.
        const index = activeVoices.indexOf(voice);
        if (index >= 0) activeVoices.splice(index, 1);
        restAudio();
      });
    }
  } catch {
    // Sound is a nicety; the game goes on without it.
  }
}

function toggleSound() {
  sound = !sound;
  $('sound').textContent = '♪ サウンド ' + (sound ? 'ON' : 'OFF');
  $('sound').setAttribute('aria-pressed', String(sound));
  if (sound) {
    if (timer !== null) startRoll();
    else beep(true);
  } else {
    stopRoll();
    stopVoices();
    restAudio();
  }
}

// ---- Input ----------------------------------------------------------------

const startStopKeys = ['Space', ' ', 'Enter', 'NumpadEnter', 'ArrowDown', 'ArrowUp', 'PageDown', 'PageUp'];

function onKeyDown(event) {
  // The physical key decides, so the layout does not matter; the key value
  // only stands in for events that carry no code.
  const key = event.code || event.key;
  if (typeof __HOST__ !== 'undefined' && (key === 'F11' || key === 'Escape')) {
    event.preventDefault();
    if (!event.repeat) changeFullscreen(key === 'Escape' ? false : undefined);
    return;
  }
  if (key === 'Tab') {
    event.preventDefault();
    if (document.activeElement && document.activeElement.blur) document.activeElement.blur();
    return;
  }
  if (!startStopKeys.includes(key)) return;
  // Space and the arrows would scroll, Enter would press a button: never wanted here.
  event.preventDefault();
  if (event.repeat || $('reset-dialog').open || event.ctrlKey || event.altKey || event.metaKey) return;
  draw();
}

// A button left with the focus would be pressed again by Space or Enter.
function onPointerDown(event) {
  if (event.target instanceof Element && event.target.closest('button')) event.preventDefault();
}

function onFocusIn(event) {
  if (event.target && event.target.blur) event.target.blur();
}

function openReset() {
  try {
    $('reset-dialog').showModal();
  } catch {
    // Already open.
  }
}

function confirmReset() {
  if (timer !== null) clearInterval(timer);
  timer = null;
  stopRoll();
  stopVoices();
  restAudio();
  drawn = [];
  stage().classList.remove('rolling', 'reveal');
  $('reset-dialog').close();
  render();
  save();
}

// ---- Start-up -------------------------------------------------------------

// The saved game, if it is one; any other stored text is noted for keeping aside.
// An editor may have put a byte-order mark in front of a game it saved: the
// game behind it is loaded (and written back without it at the next save).
function loadSavedGame() {
  let text = null;
  try {
    text = localStorage.getItem(KEY);
  } catch {
    // Unreadable storage: an empty game, and nothing to keep aside.
    return;
  }
  let saved = null;
  try {
    saved = JSON.parse(text !== null && text.startsWith('\ufeff') ? text.slice(1) : text);
  } catch {
    // Broken text: rejected like a wrong shape.
  }
  if (isSavedGame(saved)) drawn = saved.drawn;
  // Kept aside before anything replaces it.
  else if (text !== null) rejectedStored = true;
}

loadSavedGame();

document.addEventListener('keydown', onKeyDown);
document.addEventListener('pointerdown', onPointerDown);
document.addEventListener('focusin', onFocusIn);
document.addEventListener('fullscreenchange', () => labelFullscreen(Boolean(document.fullscreenElement)));
$('draw').addEventListener('click', draw);
$('sound').addEventListener('click', toggleSound);
$('fullscreen').addEventListener('click', () => changeFullscreen());
$('reset').addEventListener('click', openReset);
$('cancel-reset').addEventListener('click', () => $('reset-dialog').close());
$('confirm-reset').addEventListener('click', confirmReset);

render();
// A window that starts without the saved game, or on a full disk, says so at
// once (and touches no stored text); one that saves keeps a damaged game aside.
if (hostSaveStatus() !== 'saving') showSaveFailure();
else if (rejectedStored) keepAsideAtStart();
window.addEventListener('hostsavestatus', onHostSaveStatus);

window.addEventListener('pagehide', () => {
  stopRoll();
  stopVoices();
  restAudio();
});
