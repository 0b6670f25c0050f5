// Reading the Debian package and the systems it is installed into: its
// control fields and files, desktop entries, PNG sizes, and a listing of a
// system's files to compare before and after.
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtemp, readdir, readFile, lstat, readlink } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';

export const packagePath = process.env.PELIKENT_PACKAGE;
export const sourceDir = process.env.PELIKENT_SOURCE_DIR ?? path.resolve(new URL('../..', import.meta.url).pathname);
export const identifier = 'com.pelikent.desktop';

// Runs a tool to its end: { code, stdout, stderr }, never rejects.
export function run(command, args, { env = process.env, cwd } = {}) {
  return new Promise((resolve) => {
    execFile(command, args, { env, cwd, maxBuffer: 64 * 1024 * 1024, timeout: 600000 }, (error, stdout, stderr) => {
      resolve({ code: error ? (typeof error.code === 'number' ? error.code : -1) : 0, stdout, stderr });
    });
  });
}

// Runs a tool and returns its standard output; throws with its errors.
export async function output(command, args, options) {
  const result = await run(command, args, options);
  if (result.code !== 0) throw new Error(`${command} ${args.join(' ')} (${result.code}): ${result.stderr}${result.stdout}`);
  return result.stdout;
}

// The control fields of a .deb as an object (continuation lines joined with "\n").
export async function controlFields(deb) {
  return parseControl(await output('dpkg-deb', ['--field', deb]));
}

export function parseControl(text) {
  const fields = {};
  let last = null;
  for (const line of text.split('\n')) {
    if (/^\s/.test(line) && last) {
      fields[last] += `\n${line.slice(1)}`;
    } else if (line.includes(':')) {
      last = line.slice(0, line.indexOf(':'));
      fields[last] = line.slice(line.indexOf(':') + 1).trim();
    }
  }
  return fields;
}

// "libc6 (>= 2.34), libgtk-3-0 (>= 3.9.10)" -> Map name -> constraint text.
export function parseDepends(text) {
  const depends = new Map();
  for (const item of text.split(',').map((part) => part.trim()).filter(Boolean)) {
    const match = /^([a-z0-9][a-z0-9+.-]*)(?::[a-z0-9]+)?\s*(?:\(([^)]*)\))?$/.exec(item);
    if (!match) throw new Error(`not a plain dependency: ${item}`);
    depends.set(match[1], match[2] ?? '');
  }
  return depends;
}

// The regular files and links of a .deb, as absolute paths.
export async function packageFiles(deb) {
  const listing = await output('dpkg-deb', ['--contents', deb]);
  return listing.split('\n').filter((line) => /^[-l]/.test(line))
    .map((line) => line.split(/\s+/)[5].replace(/^\./, ''))
    .sort();
}

// Unpacks a .deb into a fresh temporary folder and returns the folder.
export async function unpack(deb) {
  const folder = await mkdtemp(path.join(os.tmpdir(), 'pelikent-deb-'));
  await output('dpkg-deb', ['--extract', deb, folder]);
  return folder;
}

// A desktop entry's [Desktop Entry] group: key (with [locale]) -> value.
export function parseDesktopEntry(text) {
  const entry = {};
  let group = null;
  for (const line of text.split('\n')) {
    if (/^\s*(#|$)/.test(line)) continue;
    const header = /^\[(.+)\]$/.exec(line);
    if (header) {
      group = header[1];
      continue;
    }
    if (group !== 'Desktop Entry') continue;
    const at = line.indexOf('=');
    entry[line.slice(0, at).trim()] = line.slice(at + 1).trim();
  }
  return entry;
}

// A PNG image's width and height, from its IHDR chunk.
export function pngSize(bytes) {
  const signature = '89504e470d0a1a0a';
  if (bytes.subarray(0, 8).toString('hex') !== signature || bytes.subarray(12, 16).toString('latin1') !== 'IHDR') {
    throw new Error('not a PNG image');
  }
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

// The PNG icons of shell/icons with their pixel sizes.
export async function sourceIcons() {
  const folder = path.join(sourceDir, 'shell/icons');
  const icons = [];
  for (const name of (await readdir(folder)).filter((file) => file.endsWith('.png')).sort()) {
    const bytes = await readFile(path.join(folder, name));
    icons.push({ name, bytes, ...pngSize(bytes) });
  }
  return icons;
}

// Every file, link and folder of an installed system below `root`, with its
// type, mode, size, link target and, for files, a digest: two listings are
// equal when nothing was added, removed or changed. The kernel's and the
// host's mounts are left out, and so are `ignored` paths (regular expressions
// on the path from the root).
export async function listSystem(root, { ignored = [] } = {}) {
  const skipped = new Set(['/proc', '/sys', '/dev', '/tmp', '/run']);
  const entries = new Map();
  async function visit(relative) {
    const absolute = path.join(root, relative);
    const info = await lstat(absolute);
    let description = `${info.isDirectory() ? 'd' : info.isSymbolicLink() ? 'l' : info.isFile() ? 'f' : 'o'} ${(info.mode & 0o7777).toString(8)} ${info.uid}:${info.gid}`;
    if (info.isSymbolicLink()) description += ` -> ${await readlink(absolute)}`;
    if (info.isFile()) {
      description += ` ${info.size} ${createHash('sha1').update(await readFile(absolute)).digest('hex')}`;
    }
    if (!ignored.some((pattern) => pattern.test(relative))) entries.set(relative, description);
    if (info.isDirectory()) {
      for (const name of await readdir(absolute)) {
        const child = relative === '/' ? `/${name}` : `${relative}/${name}`;
        if (!skipped.has(child)) await visit(child);
      }
    }
  }
  await visit('/');
  return entries;
}

// What differs between two listings: { added, removed, changed } paths.
export function compareListings(before, after) {
  const added = [...after.keys()].filter((key) => !before.has(key)).sort();
  const removed = [...before.keys()].filter((key) => !after.has(key)).sort();
  const changed = [...after.keys()].filter((key) => before.has(key) && before.get(key) !== after.get(key)).sort();
  return { added, removed, changed };
}
