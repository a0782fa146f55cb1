// A private desktop whose X server fails to start says why in a message of a
// few lines: the server's first and last lines of output and the file that
// holds the rest. Stood in for by a fake Xvfb (a script that floods its error
// output and exits), since a real one fails only when the machine is broken.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startDesktop } from '../desktop.mjs';

test('a failed X server start: first and last lines in the message, the whole output in a file', async (t) => {
  const bin = mkdtempSync(path.join(tmpdir(), 'murbo-fake-xvfb-'));
  t.after(() => rmSync(bin, { recursive: true, force: true }));
  const lines = 50000;
  writeFileSync(
    path.join(bin, 'Xvfb'),
    `#!/bin/sh\nseq -f 'fake Xvfb: cannot make the socket folder, line %.0f' 1 ${lines} >&2\nexit 1\n`,
  );
  chmodSync(path.join(bin, 'Xvfb'), 0o755);
  const saved = process.env.PATH;
  process.env.PATH = `${bin}:${saved}`;
  t.after(() => (process.env.PATH = saved));

  const error = await startDesktop({ dbus: false }).then(
    () => assert.fail('the desktop started without an X server'),
    (e) => e,
  );
  const message = error.message;
  assert.match(message, /^Xvfb exited with 1:/);
  assert.ok(message.length < 4000, `a short message, not ${message.length} characters`);
  assert.match(message, /line 1$/m);
  assert.match(message, /line 20$/m);
  assert.doesNotMatch(message, /line 21$/m);
  assert.match(message, new RegExp(`line ${lines}$`, 'm'));
  const file = /the whole output is in (\S+)$/m.exec(message)?.[1];
  assert.ok(file, message);
  t.after(() => rmSync(path.dirname(file), { recursive: true, force: true }));
  // The file is complete once the stream has flushed.
  const full = await (async () => {
    for (let i = 0; i < 100; i++) {
      const text = readFileSync(file, 'utf8');
      if (text.endsWith(`line ${lines}\n`)) return text;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return readFileSync(file, 'utf8');
  })();
  assert.equal(full.split('\n').length - 1, lines);
});
