// Generated folder trees for the end-to-end tests, and the command-line
// backend as the reference for what the window must answer.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { repoRoot } from './harness.mjs';

export function writeFile(file, bytes) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, Buffer.alloc(bytes, 0x61));
}

// `projects` projects, each with a marker, a target folder holding a file, and
// `filler` plain folders so that discovery has folders to report.
export function smallTree(root, { projects = 40, filler = 3 } = {}) {
  const kinds = ['node_modules', 'target', '__pycache__', '.venv'];
  for (let i = 0; i < projects; i += 1) {
    const proj = path.join(root, `proj-${i}`);
    writeFile(path.join(proj, 'package.json'), 10);
    writeFile(path.join(proj, kinds[i % kinds.length], 'blob.bin'), 100 + i);
    for (let j = 0; j < filler; j += 1) fs.mkdirSync(path.join(proj, 'src', `m${j}`), { recursive: true });
  }
}

// What `scan` answers for `args`, from vornix-cli on the same backend.
export function cliInvoke(command, args) {
  const out = execFileSync(path.join(repoRoot, 'build', 'vornix-cli'), ['invoke', command, JSON.stringify(args)], {
    encoding: 'utf8', maxBuffer: 256 << 20,
  });
  return JSON.parse(out.trim().split('\n').pop());
}
