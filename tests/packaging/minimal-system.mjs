// The installed program on a bare Debian (tests/packaging/minimal-system.sh
// prepares it, as root): started from its desktop entry inside that system
// on this machine's private X server and PulseAudio null sink, whose
// sockets are mounted into it. Checks what a user with only the package and
// what it pulls in sees and hears:
//   - every character of the page's texts is covered by an installed font
//     (fontconfig of the new system), and the check finds the gaps when only
//     the base system's DejaVu is allowed;
//   - the window drawn with the installed fonts differs from the same page
//     drawn without the fonts that hold what DejaVu lacks (so its Japanese
//     and its full-screen mark are boxes, and the rest is drawn the same);
//   - the roll (noise) and then the chime (tones) reach the sink, recorded and
//     filtered with sox;
//   - the window offers the icons the package put into the icon theme.
//
//   node tests/packaging/minimal-system.mjs ROOT DEB
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync, existsSync, copyFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDesktop, sleep, poll } from '../host/harness.mjs';
import { startPulse, rate } from '../host/pulse.mjs';
import { awaitPage, closeWindow } from './page-shown.mjs';
import { windowIcons, pngArgb, argbDifference } from './window-icon.mjs';
import { identity } from './identity.mjs';

const run = promisify(execFile);
const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const [root, deb] = process.argv.slice(2);
if (!root || !deb || !existsSync(path.join(root, 'var/lib/dpkg/status'))) {
  console.error('usage: minimal-system.mjs ROOT DEB (tests/packaging/minimal-system.sh runs it)');
  process.exit(2);
}
const id = identity.identifier;

// ---- The page's texts --------------------------------------------------------

/** Every character the page can show: its markup's text and attributes, its script's strings. */
function pageCharacters() {
  const html = readFileSync(path.join(repo, 'dist/index.html'), 'utf8').replace(/<!--[\s\S]*?-->/g, '');
  const script = readFileSync(path.join(repo, 'dist/app.js'), 'utf8')
    .replace(/\/\*[\s\S]*?\*\//g, '')
    .replace(/(^|[^:\\'"`])\/\/.*$/gm, '$1');
  const shown = new Set();
  for (const ch of html + script) {
    const code = ch.codePointAt(0);
    // Spaces draw nothing, and the byte-order mark is not text.
    if (code > 0x20 && code !== 0x7f && code !== 0xfeff && !/\s/u.test(ch)) shown.add(ch);
  }
  return [...shown];
}

/** The characters no font of the new system covers, under the fontconfig file `config` if given. */
async function uncovered(chars, config) {
  const env = { PATH: '/usr/sbin:/usr/bin:/sbin:/bin', ...(config ? { FONTCONFIG_FILE: config } : {}) };
  const missing = [];
  // A few at a time: each is one fc-list in the new system.
  for (let i = 0; i < chars.length; i += 16) {
    const batch = chars.slice(i, i + 16);
    const found = await Promise.all(
      batch.map((ch) =>
        run('/usr/sbin/chroot', [root, 'fc-list', `:charset=${ch.codePointAt(0).toString(16)}`, 'family'], { env }).then((r) => r.stdout.trim() !== ''),
      ),
    );
    batch.forEach((ch, k) => found[k] || missing.push(ch));
  }
  return missing;
}

// Only the base system's DejaVu: what a system without the package's fonts draws with.
const dejavuOnly = '/tmp/dejavu-only.conf';
const dejavu = '/usr/share/fonts/truetype/dejavu';
writeFileSync(
  path.join(root, dejavuOnly),
  `<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n` +
    `<fontconfig><dir>${dejavu}</dir><cachedir>/tmp/fontconfig-dejavu-only</cachedir></fontconfig>\n`,
);

// ---- The program in the new system ---------------------------------------------

const desktop = await startDesktop({ dbus: false });
const pulse = await startPulse(desktop);
// The desktop's folders (home, runtime folder, the sound server's socket) at the same path inside.
const inside = path.join(root, desktop.work);
mkdirSync(inside, { recursive: true });
execFileSync('mount', ['--bind', desktop.work, inside]);
after(async () => {
  await pulse.stop();
  await desktop.stop();
  await run('umount', ['-l', inside]).catch(() => {});
});

const entry = readFileSync(path.join(root, `usr/share/applications/${id}.desktop`), 'utf8');
const exec = /^Exec=(.*)$/m.exec(entry)[1].split(/\s+/).filter((word) => !/^%[fFuUik]$/.test(word));

/** Starts the installed program as its desktop entry says, inside the new system; resolves once its page shows. */
async function openInstalled(extraEnv = {}) {
  const env = {
    ...desktop.env,
    ...pulse.env,
    PATH: '/usr/local/bin:/usr/bin:/bin:/usr/games',
    XDG_DATA_HOME: mkdtempSync(path.join(desktop.work, 'data-')),
    ...extraEnv,
  };
  const child = spawn('/usr/sbin/chroot', [root, ...exec], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  let exit;
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve((exit = { code, signal }))));
  const shown = await awaitPage(desktop, { timeout: 60000, alive: () => !exit }).catch((error) => {
    child.kill('SIGKILL');
    throw new Error(`${error.message}\n${stderr}`);
  });
  return {
    window: shown.window,
    stderr: () => stderr,
    async close() {
      if (exit) return exit;
      await closeWindow(desktop, shown.window);
      const limit = new Promise((resolve) => setTimeout(resolve, 20000, 'still running'));
      const result = await Promise.race([exited, limit]);
      if (!exit) {
        child.kill('SIGKILL');
        await exited; // so that the next program's window is not mistaken for this one
      }
      return result;
    },
  };
}

/** A capture once two in a row, 300 ms apart, are the same: the page at rest. */
async function stillCapture(window) {
  let last = await desktop.capture(window);
  return poll(async () => {
    await sleep(300);
    const next = await desktop.capture(window);
    const same = difference(last, next) === 0;
    last = next;
    return same && next;
  }, { timeout: 20000, what: 'the page at rest' });
}

/** Share of pixels (every second one each way) that differ between two captures of one size. */
function difference(a, b) {
  assert.deepEqual([a.width, a.height], [b.width, b.height]);
  let differ = 0;
  let total = 0;
  for (let y = 0; y < a.height; y += 2) {
    for (let x = 0; x < a.width; x += 2) {
      const [p, q] = [a.rgb(x, y), b.rgb(x, y)];
      total++;
      if (Math.abs(p[0] - q[0]) + Math.abs(p[1] - q[1]) + Math.abs(p[2] - q[2]) > 48) differ++;
    }
  }
  return differ / total;
}

// ---- The sound -----------------------------------------------------------------

/** The recording (16-bit mono raw) through a sox effect chain, as samples. */
async function filtered(file, ...effects) {
  const out = `${file}.${effects[0]}.raw`;
  const raw = ['-t', 'raw', '-r', String(rate), '-e', 'signed', '-b', '16', '-c', '1'];
  await run('sox', [...raw, file, ...raw, out, ...effects]);
  const bytes = readFileSync(out);
  const samples = new Float64Array(bytes.length >> 1);
  for (let i = 0; i < samples.length; i++) samples[i] = bytes.readInt16LE(i * 2) / 32768;
  return samples;
}

/** RMS of each 10 ms frame. */
function envelope(x) {
  const size = rate / 100;
  const out = [];
  for (let from = 0; from + size <= x.length; from += size) {
    let e = 0;
    for (let i = from; i < from + size; i++) e += x[i] * x[i];
    out.push(Math.sqrt(e / size));
  }
  return out;
}

// ---- The checks ----------------------------------------------------------------

const chars = pageCharacters();

test('every character of the page is in an installed font; with DejaVu alone the Japanese and the full-screen mark are not', async () => {
  assert.ok(chars.includes('⛶') && chars.includes('ビ') && chars.length > 100, `the page's characters: ${chars.join('')}`);
  assert.deepEqual(await uncovered(chars), [], 'characters without a font in the new system');
  assert.ok(existsSync(path.join(root, dejavu)), 'the base system has DejaVu');
  const gaps = await uncovered(chars, dejavuOnly);
  assert.ok(gaps.includes('⛶') && gaps.includes('ビ') && gaps.includes('番'), `gaps with DejaVu alone: ${gaps.join('')}`);
});

test('the installed program draws the page with the installed fonts, not with boxes', async (t) => {
  // The same system without the fonts that hold what DejaVu lacks: its Japanese and its ⛶
  // are boxes, and everything else is drawn as before.
  const gaps = await uncovered(chars, dejavuOnly);
  const holders = new Set();
  for (const ch of gaps) {
    const { stdout } = await run('/usr/sbin/chroot', [root, 'fc-list', `:charset=${ch.codePointAt(0).toString(16)}`, 'file']);
    for (const line of stdout.split('\n')) if (line.trim()) holders.add(line.trim().replace(/:$/, ''));
  }
  const withoutHolders = '/tmp/without-glyph-fonts.conf';
  writeFileSync(
    path.join(root, withoutHolders),
    `<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n<fontconfig>\n` +
      `<include ignore_missing="no">/etc/fonts/fonts.conf</include>\n<selectfont><rejectfont>\n` +
      [...holders].map((file) => `<glob>${file}</glob>\n`).join('') +
      `</rejectfont></selectfont>\n</fontconfig>\n`,
  );
  t.diagnostic(`fonts holding the page's other characters: ${[...holders].join(', ') || 'none'}`);
  const boxes = await openInstalled({ FONTCONFIG_FILE: withoutHolders });
  const boxed = await stillCapture(boxes.window);
  // Only its picture matters (the installed program's exit is checked below). Once in
  // some ten runs here it was still running 20 s after Alt+F4 under this configuration; it is
  // then killed rather than failing the fonts' check.
  const boxesEnd = await boxes.close();
  if (boxesEnd === 'still running') t.diagnostic('the program drawing boxes was still running 20 s after Alt+F4; killed');

  const app = await openInstalled();
  t.after(() => app.close());
  const drawn = await stillCapture(app.window);
  const changed = difference(boxed, drawn);
  t.diagnostic(`${(100 * changed).toFixed(2)} % of the window differs from the page drawn with boxes`);
  assert.ok(changed > 0.002, `only ${(100 * changed).toFixed(2)} % of the window differs from the page drawn with boxes`);
  assert.deepEqual(await app.close(), { code: 0, signal: null }, app.stderr());
});

test('the installed program has its themed icon and plays the roll and then the chime', async (t) => {
  const app = await openInstalled();
  t.after(() => app.close());

  // The themed icon, at its small sizes the pictures drawn for them.
  const icons = await poll(async () => {
    const found = await windowIcons(desktop, app.window);
    return found.has(16) && found;
  }, { what: 'the window icon' });
  const share = path.join(root, 'usr/share/icons/hicolor');
  for (const size of [16, 32]) {
    const drawnIcon = await pngArgb(path.join(share, `${size}x${size}/apps/${id}.png`));
    assert.ok(argbDifference(icons.get(size), drawnIcon) < 0.01, `the ${size} px icon is the theme's`);
  }

  // A draw: Space spins under the roll, Next reveals with the chime. The first sound also
  // opens the audio output, which takes a moment: one draw warms it up.
  await desktop.x('xdotool', 'windowactivate', '--sync', app.window).catch(() => {});
  await desktop.key('space');
  await sleep(1000);
  await desktop.key('Next');
  await sleep(1500);
  const file = path.join(desktop.work, 'draw.raw');
  const recording = pulse.record(file);
  await recording.silence(400);
  await desktop.key('space');
  await sleep(2000);
  await desktop.key('Next');
  await sleep(2000);
  const samples = await recording.stop();
  copyFileSync(file, path.join(path.dirname(root), 'last-draw.raw')); // for a look when a check fails
  assert.ok(samples.length > 3 * rate, `recorded ${samples.length} samples`);

  // Noise above 4 kHz is the roll; the chime's notes (C5 to C6) lie in 450–1150 Hz, with nothing above.
  const high = envelope(await filtered(file, 'highpass', '4000'));
  const tone = envelope(await filtered(file, 'sinc', '450-1150'));
  const all = envelope(samples);
  // (The chime's own attacks reach above 4 kHz a little; the roll is mostly up there.)
  const rolling = high.map((v, k) => v > 0.02 && v > 2 * tone[k]);
  const first = rolling.indexOf(true);
  const last = rolling.lastIndexOf(true);
  assert.ok(first >= 0, `no roll: loudest above 4 kHz ${Math.max(...high).toFixed(4)}`);
  assert.ok((last - first) / 100 > 1.5, `the roll lasted ${((last - first) / 100).toFixed(2)} s of a 2 s spin`);
  assert.ok(all.slice(0, Math.max(0, first - 3)).every((v) => v < 0.002), 'silence before the spin');
  const chime = tone.slice(last + 3).map((v, k) => v > 0.005 && high[last + 3 + k] < 0.2 * v);
  const ringing = chime.filter(Boolean).length / 100;
  t.diagnostic(`roll ${((last - first) / 100).toFixed(2)} s, chime ${ringing.toFixed(2)} s`);
  assert.ok(ringing > 0.4, `the chime rang for ${ringing.toFixed(2)} s after the roll`);

  assert.deepEqual(await app.close(), { code: 0, signal: null }, app.stderr());
});
