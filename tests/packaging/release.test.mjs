// A release is one edit: a copy of the sources whose cmake/Identity.cmake
// names another version and identifier builds a Linux package in which both
// follow everywhere (file names, control data, desktop entry, metainfo,
// manual page, changelog, the program itself) and nothing of the old ones is
// left; the package's own checks of its contents and the Debian checkers
// (deb.test.mjs) pass on it, and the Windows README.txt follows too.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { identity } from './identity.mjs';

const run = promisify(execFile);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
// A test-only identity, different from the real one in every part that changes.
const next = { version: '9.8.7', identifier: 'org.example.release-check' };
assert.notEqual(next.version, identity.version);
assert.notEqual(next.identifier, identity.identifier);

/** Every regular file below `dir`, relative. */
function files(dir, prefix = '') {
  return readdirSync(path.join(dir, prefix)).flatMap((name) => {
    const rel = path.join(prefix, name);
    const stat = statSync(path.join(dir, rel), { throwIfNoEntry: false });
    if (!stat) return [];
    return stat.isDirectory() ? files(dir, rel) : [rel];
  });
}

test('release: another version and identifier in cmake/Identity.cmake, and the package follows', { timeout: 900000 }, async () => {
  const work = mkdtempSync(path.join(tmpdir(), 'murbo-release-'));
  try {
    // The sources as they are in this tree (tracked and new files), without any build.
    const tree = path.join(work, 'src');
    const listed = (await run('git', ['ls-files', '-z', '--cached', '--others', '--exclude-standard'], { cwd: root, maxBuffer: 16 << 20 })).stdout;
    for (const file of listed.split('\0').filter(Boolean)) {
      if (!existsSync(path.join(root, file))) continue;
      mkdirSync(path.dirname(path.join(tree, file)), { recursive: true });
      cpSync(path.join(root, file), path.join(tree, file));
    }

    // The one edit.
    const identityFile = path.join(tree, 'cmake/Identity.cmake');
    let text = readFileSync(identityFile, 'utf8');
    for (const [name, value] of [['MURBO_VERSION', next.version], ['MURBO_IDENTIFIER', next.identifier]]) {
      const line = new RegExp(`^set\\(${name} "[^"]*"\\)$`, 'm');
      assert.match(text, line, `cmake/Identity.cmake sets ${name}`);
      text = text.replace(line, `set(${name} "${value}")`);
    }
    writeFileSync(identityFile, text);

    const env = { ...process.env, SOURCE_DATE_EPOCH: '1780000000' };
    delete env.MURBO_DEB;
    delete env.MURBO_IDENTITY;
    delete env.NODE_TEST_CONTEXT; // the checks below run as a test run of their own
    await run('bash', ['scripts/package-linux.sh'], { cwd: tree, env, maxBuffer: 64 << 20 });
    const deb = path.join(tree, 'build/packages', `${identity.package_name}_${next.version}_amd64.deb`);
    assert.ok(existsSync(deb), `${path.basename(deb)} built`);
    const built = JSON.parse(readFileSync(path.join(tree, 'build/package-linux/build/identity/identity.json'), 'utf8'));
    assert.deepEqual([built.version, built.identifier], [next.version, next.identifier]);

    // Nothing in the package, the program included, names the old identifier or version.
    const unpacked = path.join(work, 'unpacked');
    await run('dpkg-deb', ['-x', deb, unpacked]);
    const control = (await run('dpkg-deb', ['-f', deb, 'Version'])).stdout.trim();
    assert.equal(control, next.version);
    const stale = [];
    for (const file of files(unpacked)) {
      let data = readFileSync(path.join(unpacked, file));
      if (file.endsWith('.gz')) data = gunzipSync(data);
      for (const old of [identity.identifier, identity.version]) if (data.includes(old)) stale.push(`${file}: ${old}`);
      if (file.includes(identity.identifier)) stale.push(`${file}: named after ${identity.identifier}`);
    }
    assert.deepEqual(stale, []);
    const shipped = path.join(tree, 'build/package-linux/build/packaging');
    const readme = readFileSync(path.join(shipped, 'README.txt'), 'utf8');
    assert.ok(readme.includes(`%LOCALAPPDATA%\\${next.identifier}`), 'the Windows README.txt names the new save folder');
    assert.ok(!readme.includes(identity.identifier), 'and not the old one');

    // The package's own checks of its contents and the Debian checkers, on this package.
    const checks = ['--test', '--test-reporter=tap', '--test-name-pattern=^package: (name|desktop-file)', 'tests/packaging/deb.test.mjs'];
    const result = await run(process.execPath, checks, {
      cwd: tree,
      env: { ...env, MURBO_BUILD_TREE: path.join(tree, 'build/package-linux/build') },
      maxBuffer: 64 << 20,
    }).catch((error) => assert.fail(`deb.test.mjs on the other release:\n${error.stdout}\n${error.stderr}`));
    // Both checks ran (a pattern that matches nothing passes).
    assert.match(result.stdout, /^# pass 2$/m, result.stdout);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});
