// The identity the Linux package was built with, as that build wrote it
// (scripts/package-linux.sh configures build/package-linux/build);
// MURBO_IDENTITY names another identity.json.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const file = path.resolve(root, process.env.MURBO_IDENTITY ?? 'build/package-linux/build/identity/identity.json');

/** Identifier, version, package name, product name and publisher. */
export const identity = JSON.parse(readFileSync(file, 'utf8'));
