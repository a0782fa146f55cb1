// Fills the file system that holds a folder to its last byte, and frees it
// again: for the storage tests' small disks.
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import path from 'node:path';

const run = (command, ...args) => execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });

/** Takes every free byte of the file system under `folder`, in files of its own there. */
export function fill(folder) {
  const free = Number(run('df', '--output=avail', '-B1', folder).trim().split('\n').at(-1));
  if (free > 0) run('fallocate', '-l', String(free), path.join(folder, 'filler'));
  // fallocate may leave a few pages; take them with small writes.
  try {
    run('dd', 'if=/dev/zero', `of=${path.join(folder, 'filler-rest')}`, 'bs=4k');
  } catch {
    /* dd stops with "no space left", which is the point */
  }
}

/** Gives back what fill() took. */
export function unfill(folder) {
  rmSync(path.join(folder, 'filler'), { force: true });
  rmSync(path.join(folder, 'filler-rest'), { force: true });
}
