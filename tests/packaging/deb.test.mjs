// The Linux package (scripts/package-linux.sh): its contents and control
// data, the Debian checkers, the window icon taken from the installed icon
// theme, and a real install into a throwaway root, the installed program
// started from its desktop entry on a private X server, and a purge that
// leaves nothing behind. (tests/packaging/minimal-system.sh installs it on
// a bare Debian with its dependencies.)
//
// MURBO_DEB names the package (default: build/packages/<package>_<version>_amd64.deb of the
// identity the package build wrote: ./identity.mjs).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, copyFileSync, writeFileSync, rmSync, existsSync, lstatSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDesktop } from '../host/harness.mjs';
import { awaitPage, closeWindow, findWindow } from './page-shown.mjs';
import { windowIcons, pngArgb, argbDifference } from './window-icon.mjs';
import { identity } from './identity.mjs';

const run = promisify(execFile);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const { identifier: id, package_name: pkg, version } = identity;

function findDeb() {
  if (process.env.MURBO_DEB) return path.resolve(process.env.MURBO_DEB);
  const file = path.join(root, 'build/packages', `${pkg}_${version}_amd64.deb`);
  assert.ok(existsSync(file), `${file} is missing (scripts/package-linux.sh)`);
  return file;
}
const deb = findDeb();

const work = mkdtempSync(path.join(tmpdir(), 'murbo-deb-'));
process.on('exit', () => rmSync(work, { recursive: true, force: true }));
// The package's files, unpacked once for the checks that read them.
const unpacked = path.join(work, 'unpacked');
await run('dpkg-deb', ['-x', deb, unpacked]);

const field = async (name) => (await run('dpkg-deb', ['-f', deb, name])).stdout.trim();

/** Width and height from a PNG's header. */
function pngSize(file) {
  const data = readFileSync(file);
  assert.equal(data.subarray(1, 4).toString('latin1'), 'PNG', `${file} is not a PNG`);
  return [data.readUInt32BE(16), data.readUInt32BE(20)];
}

test('package: name, version, files and computed dependencies', async () => {
  assert.equal(await field('Version'), version);
  assert.equal(await field('Package'), pkg);
  assert.equal(await field('Architecture'), 'amd64');
  assert.equal(await field('Section'), 'games');

  const paths = (await run('dpkg-deb', ['-c', deb])).stdout
    .split('\n')
    .filter((line) => line && !line.startsWith('d'))
    .map((line) => line.split(/\s+/)[5].replace(/^\.\//, ''))
    .sort();
  const sizes = [16, 22, 24, 32, 48, 64, 128, 256];
  const expected = [
    `usr/games/${pkg}`,
    `usr/share/applications/${id}.desktop`,
    `usr/share/metainfo/${id}.metainfo.xml`,
    `usr/share/icons/hicolor/scalable/apps/${id}.svg`,
    `usr/share/icons/hicolor/symbolic/apps/${id}-symbolic.svg`,
    ...sizes.map((s) => `usr/share/icons/hicolor/${s}x${s}/apps/${id}.png`),
    `usr/share/man/man6/${pkg}.6.gz`,
    `usr/share/doc/${pkg}/copyright`,
    `usr/share/doc/${pkg}/changelog.gz`,
  ].sort();
  assert.deepEqual(paths, expected);

  // Each icon drawn at the size its folder names.
  for (const s of sizes) assert.deepEqual(pngSize(path.join(unpacked, `usr/share/icons/hicolor/${s}x${s}/apps/${id}.png`)), [s, s]);

  // The web view and the toolkit, with the versions the binary needs, as dpkg-shlibdeps finds them.
  const depends = await field('Depends');
  for (const library of ['libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libbrotli1', 'libc6']) {
    assert.match(depends, new RegExp(`(^|, )${library.replace(/[.+]/g, '\\$&')} \\(>= [^)]+\\)`), depends);
  }
  // What the page needs that no library link shows: a Japanese face, the full-screen mark's font, the audio sinks.
  const relations = depends.split(/,\s*/);
  for (const needed of ['fonts-noto-cjk | fonts-japanese-gothic', 'fonts-symbola', 'gstreamer1.0-plugins-good']) {
    assert.ok(relations.includes(needed), `Depends has ${needed}: ${depends}`);
  }
  // The release in the metainfo is this version.
  const metainfo = readFileSync(path.join(unpacked, `usr/share/metainfo/${id}.metainfo.xml`), 'utf8');
  assert.match(metainfo, new RegExp(`<release version="${version.replace(/\./g, '\\.')}" date="\\d{4}-\\d{2}-\\d{2}"`));
  assert.match(metainfo, /<screenshot type="default">[\s\S]*<image[^>]*>https:\/\/[^<]+\.png<\/image>/);
  // Stripped: no symbol table, no debug sections.
  const sections = (await run('readelf', ['-S', '--wide', path.join(unpacked, 'usr/games', pkg)])).stdout;
  assert.doesNotMatch(sections, /\.symtab|\.debug_/);
});

test('package: desktop-file-validate, appstreamcli and lintian accept it', async () => {
  const desktopFile = path.join(unpacked, `usr/share/applications/${id}.desktop`);
  await run('desktop-file-validate', [desktopFile]);
  const entry = readFileSync(desktopFile, 'utf8');
  for (const line of [`Name=${identity.product_name}`, `Icon=${id}`, `Exec=/usr/games/${pkg}`, 'Terminal=false']) {
    assert.ok(entry.split('\n').includes(line), `${line} in the desktop entry`);
  }
  assert.match(entry, /^Categories=(.*;)?Game;/m);
  // The icon the entry names is the one the theme folders hold.
  const icon = /^Icon=(.*)$/m.exec(entry)[1];
  assert.ok(existsSync(path.join(unpacked, `usr/share/icons/hicolor/16x16/apps/${icon}.png`)), `${icon}.png in hicolor`);
  assert.ok(existsSync(path.join(unpacked, `usr/share/icons/hicolor/symbolic/apps/${icon}-symbolic.svg`)), `${icon}-symbolic.svg in hicolor`);
  // The manual page's own header names the section its folder does.
  const man = (await run('sh', ['-c', `gzip -dc '${path.join(unpacked, `usr/share/man/man6/${pkg}.6.gz`)}'`])).stdout;
  assert.match(man, new RegExp(`^\\.TH ${pkg.toUpperCase()} 6 `, 'm'));
  // Its date is the release's, the day the changelog gives, not the build's.
  const changelog = (await run('sh', ['-c', `gzip -dc '${path.join(unpacked, `usr/share/doc/${pkg}/changelog.gz`)}'`])).stdout;
  const released = new Date(/^ -- .+> {2}(.+)$/m.exec(changelog)?.[1]);
  assert.ok(!Number.isNaN(released.getTime()), `a date in the changelog:\n${changelog}`);
  assert.match(man, new RegExp(`^\\.TH \\S+ 6 "${released.toISOString().slice(0, 10)}" `, 'm'));
  // Its sections in the order readers look for them (man-pages(7)), the environment it reads named.
  const usual = ['NAME', 'SYNOPSIS', 'DESCRIPTION', 'OPTIONS', 'EXIT STATUS', 'DIAGNOSTICS', 'ENVIRONMENT', 'FILES', 'NOTES', 'BUGS', 'SEE ALSO'];
  const sections = [...man.matchAll(/^\.SH "?([^"\n]+)"?$/gm)].map((m) => m[1]);
  assert.deepEqual(sections, usual.filter((name) => sections.includes(name)), `unusual order: ${sections}`);
  const environment = /^\.SH ENVIRONMENT$([\s\S]*?)^\.SH /m.exec(man)?.[1] ?? '';
  for (const name of ['HOME', 'XDG_DATA_HOME', 'DISPLAY', 'WAYLAND_DISPLAY']) assert.match(environment, new RegExp(`^\\.B ${name}$`, 'm'));
  assert.match(entry, /^Name\[ja\]=.+/m);
  assert.match(entry, /^GenericName\[ja\]=.*[\u3040-\u30ff\u4e00-\u9fff]/m);

  await run('appstreamcli', ['validate', '--no-net', path.join(unpacked, `usr/share/metainfo/${id}.metainfo.xml`)]);

  // lintian exits non-zero on errors; warnings are listed and none is expected.
  const lint = await run('lintian', ['--no-tag-display-limit', deb], { maxBuffer: 16 << 20 }).then(
    (r) => r.stdout,
    (e) => e.stdout ?? '',
  );
  const complaints = lint.split('\n').filter((l) => /^[EW]: /.test(l));
  assert.deepEqual(complaints, [], lint);
});

test('package: the window takes its icon from the icon theme where the package installed it, else the embedded picture', async (t) => {
  const desktop = await startDesktop({ dbus: false });
  t.after(() => desktop.stop());
  const program = path.join(unpacked, 'usr/games', pkg);
  const share = path.join(unpacked, 'usr/share');
  const drawn16 = await pngArgb(path.join(share, `icons/hicolor/16x16/apps/${id}.png`));
  const drawn32 = await pngArgb(path.join(share, `icons/hicolor/32x32/apps/${id}.png`));

  const iconsWith = async (env) => {
    const child = spawn(program, [], {
      env: { ...desktop.env, XDG_DATA_HOME: mkdtempSync(path.join(work, 'data-')), ...env },
      stdio: 'ignore',
    });
    const exited = new Promise((resolve) => child.once('exit', resolve));
    try {
      let window;
      for (const end = Date.now() + 30000; !window && Date.now() < end; ) {
        window = await findWindow(desktop);
        if (!window) await new Promise((resolve) => setTimeout(resolve, 100));
      }
      assert.ok(window, 'the window appeared');
      // GTK offers a stock icon (32 and 64 px) until the program sets its own; wait for that.
      for (const end = Date.now() + 15000; Date.now() < end; ) {
        const icons = await windowIcons(desktop, window).catch(() => new Map());
        if (icons.has(16)) return icons;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      assert.fail('the window never offered its icons');
    } finally {
      child.kill('SIGTERM');
      await exited;
    }
  };

  // The package's hicolor tree ahead of the system's, as once installed.
  const themed = await iconsWith({ XDG_DATA_DIRS: `${share}:/usr/share` });
  // Every size the theme has (the SVG loaded at 48), none dropped for being too many.
  assert.deepEqual([...themed.keys()].sort((a, b) => a - b), [16, 22, 24, 32, 48, 64, 128, 256]);
  assert.ok(argbDifference(themed.get(16), drawn16) < 0.01, 'the 16 px icon is the one drawn for 16 px');
  assert.ok(argbDifference(themed.get(32), drawn32) < 0.01, 'the 32 px icon is the one drawn for 32 px');

  // No theme has it: the embedded picture, scaled, which is not the small drawing.
  const embedded = await iconsWith({ XDG_DATA_DIRS: '/usr/share' });
  assert.deepEqual([...embedded.keys()].sort((a, b) => a - b), [16, 32, 48, 64, 128]);
  assert.ok(argbDifference(embedded.get(16), drawn16) > 0.05, 'the fallback is the large picture scaled down');
});

/** A root with its own dpkg database, which knows this machine's installed packages (for the dependencies). */
function throwawayRoot() {
  const dir = path.join(work, 'root');
  for (const sub of ['info', 'updates', 'triggers']) mkdirSync(path.join(dir, 'var/lib/dpkg', sub), { recursive: true });
  copyFileSync('/var/lib/dpkg/status', path.join(dir, 'var/lib/dpkg/status'));
  writeFileSync(path.join(dir, 'var/lib/dpkg/available'), '');
  return dir;
}

/** Every path below `dir`, relative, sorted. */
function tree(dir, prefix = '') {
  const out = [];
  for (const name of readdirSync(path.join(dir, prefix)).sort()) {
    const rel = path.join(prefix, name);
    out.push(rel);
    if (lstatSync(path.join(dir, rel)).isDirectory()) out.push(...tree(dir, rel));
  }
  return out;
}

/** dpkg on the throwaway root; as a normal user under fakeroot, since the files belong to root. */
function dpkg(dir, ...args) {
  const base = ['--root', dir, '--log=/dev/null', ...args];
  const asRoot = process.getuid() === 0;
  const env = { ...process.env, PATH: `/usr/local/sbin:/usr/sbin:/sbin:${process.env.PATH}` };
  return asRoot ? run('dpkg', base, { env }) : run('fakeroot', ['dpkg', '--force-not-root', ...base], { env });
}

test('package: installs into a throwaway root, starts from its desktop entry, and purges without a trace', async (t) => {
  const dir = throwawayRoot();
  const before = tree(dir).filter((p) => !p.startsWith('var/lib/dpkg'));
  await dpkg(dir, '--install', deb);
  assert.match((await dpkg(dir, '--status', pkg)).stdout, /^Status: install ok installed$/m);

  // The program as the desktop starts it: the Exec line's command, inside the root.
  const entry = readFileSync(path.join(dir, `usr/share/applications/${id}.desktop`), 'utf8');
  const exec = /^Exec=(.*)$/m.exec(entry)[1].split(/\s+/).filter((word) => !/^%[fFuUik]$/.test(word));
  assert.ok(path.isAbsolute(exec[0]), `${exec[0]}: /usr/games is not on every PATH (root's, systemd's)`);
  const program = path.join(dir, exec[0]);
  assert.ok(existsSync(program), `${exec[0]} is installed`);

  const desktop = await startDesktop({ dbus: false });
  t.after(() => desktop.stop());
  const dataHome = mkdtempSync(path.join(work, 'data-'));
  const child = spawn(program, exec.slice(1), { env: { ...desktop.env, XDG_DATA_HOME: dataHome }, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  let exit;
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve((exit = { code, signal }))));
  t.after(() => exit || child.kill('SIGKILL'));
  const shown = await awaitPage(desktop, { timeout: 60000, alive: () => !exit }).catch((error) => {
    throw new Error(`${error.message}\n${stderr}`);
  });
  await closeWindow(desktop, shown.window);
  const limit = new Promise((resolve) => setTimeout(resolve, 20000, 'still running'));
  assert.deepEqual(await Promise.race([exited, limit]), { code: 0, signal: null }, stderr);
  assert.ok(existsSync(path.join(dataHome, id)), `the installed program keeps its data in $XDG_DATA_HOME/${id}`);

  await dpkg(dir, '--purge', pkg);
  assert.deepEqual(tree(dir).filter((p) => !p.startsWith('var/lib/dpkg')), before, 'every file and folder of the package is gone');
  assert.deepEqual(readdirSync(path.join(dir, 'var/lib/dpkg/info')).filter((f) => f.startsWith(pkg)), []);
  assert.doesNotMatch(readFileSync(path.join(dir, 'var/lib/dpkg/status'), 'utf8'), new RegExp(`^Package: ${pkg}$`, 'm'));
});
