// Remakes docs/screenshot.png, the picture in the README: the real program
// (build/linux/bin/murbo-bingo, after scripts/build.sh) on a private X server
// with a fresh data folder, a few numbers drawn by key presses as a user
// draws them, the window captured with xwd and made small with ImageMagick's
// convert (Debian: imagemagick).
//
//   node docs/screenshot.mjs [out.png] [draws]
import { execFile } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { startDesktop, sleep } from '../tests/host/harness.mjs';
import { awaitPage, closeWindow } from '../tests/packaging/page-shown.mjs';

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
const out = path.resolve(process.argv[2] ?? path.join(here, 'screenshot.png'));
const draws = Number(process.argv[3] ?? 9);

const desktop = await startDesktop({ width: 1920, height: 1080 });
try {
  const app = await desktop.launch();
  const { window } = await awaitPage(desktop, { alive: () => app.child.exitCode === null });
  await desktop.x('xdotool', 'windowactivate', '--sync', window).catch(() => {});
  // Each draw: one press starts the spin, the next stops it; then the reveal's pop settles.
  for (let i = 0; i < draws; i++) {
    await desktop.key('space');
    await sleep(700);
    await desktop.key('space');
    await sleep(1500);
  }
  const dump = path.join(desktop.work, 'window.xwd');
  const { stdout } = await run('xwd', ['-id', window, '-silent'], {
    env: desktop.env,
    encoding: 'buffer',
    maxBuffer: 64 << 20,
  });
  writeFileSync(dump, stdout);
  // Half size, a 256-colour palette and no metadata: a README picture of some 200 KB.
  await run('convert', [`xwd:${dump}`, '-resize', '50%', '-strip', '-colors', '256', `PNG8:${out}`]);
  await closeWindow(desktop, window);
  const { code } = await app.exited;
  if (code !== 0) throw new Error(`the program ended with ${code}\n${app.stderr}`);
  console.log(`screenshot: ${out}`);
} finally {
  await desktop.stop();
}
