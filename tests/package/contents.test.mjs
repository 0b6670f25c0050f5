// The Debian package read back as Debian's tools and a software centre read
// it: its fields, its files, what lintian and the validators say, and that
// it holds a release build.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  controlFields, identifier, output, packageFiles, packagePath, parseDepends, parseDesktopEntry, pngSize, run,
  sourceDir, sourceIcons, unpack,
} from './debian_package.mjs';

// The manifest's version, as the program carries it: the package's is the same.
const VERSION = /version_text = "([0-9]+\.[0-9]+\.[0-9]+)"/.exec(
  readFileSync(path.join(sourceDir, 'shell/src/lib/core/manifest.cpp'), 'utf8'))[1];
const PROGRAM = '/usr/bin/pelikent';
const WEB_PROCESS_EXTENSION = '/usr/lib/pelikent/pelikent-web-process.so';
const DESKTOP_ENTRY = `/usr/share/applications/${identifier}.desktop`;
const METAINFO = `/usr/share/metainfo/${identifier}.metainfo.xml`;
const PROGRAM_FILES = [PROGRAM, WEB_PROCESS_EXTENSION, DESKTOP_ENTRY, METAINFO];
// The machine code the package carries: the program and what its web processes load.
const BINARIES = [PROGRAM, WEB_PROCESS_EXTENSION];
const DEBIAN_DOCUMENTS = [
  '/usr/share/doc/pelikent/changelog.gz',
  '/usr/share/doc/pelikent/copyright',
  '/usr/share/man/man1/pelikent.1.gz',
];
const iconPath = (size) => `/usr/share/icons/hicolor/${size}x${size}/apps/${identifier}.png`;

let unpacked;
let fields;
before(async () => {
  assert.ok(packagePath, 'PELIKENT_PACKAGE names the .deb');
  unpacked = await unpack(packagePath);
  fields = await controlFields(packagePath);
});
after(() => unpacked && rm(unpacked, { recursive: true, force: true }));

const readUnpacked = (file, encoding) => readFile(path.join(unpacked, file), encoding);

test('the package is pelikent at the manifest\'s version, with a maintainer and a Turkish and English description', () => {
  assert.equal(fields.Package, 'pelikent');
  assert.equal(fields.Version, VERSION);
  assert.match(fields.Maintainer, /^[^<>]+ <[^@\s<>]+@[^@\s<>]+\.[a-z]+>$/);
  const [synopsis, ...body] = fields.Description.split('\n');
  assert.ok(synopsis.length > 0 && synopsis.length <= 80, `synopsis "${synopsis}"`);
  const paragraphs = body.join('\n').split('\n.\n');
  assert.equal(paragraphs.length, 2, fields.Description);
  assert.match(paragraphs[0], /klinik yönetim paneli/);
  assert.match(paragraphs[1], /clinic management panel/);
});

// Whether the shlibs entry of `owner` for `soname` names its package with no
// version ("libjavascriptcoregtk-4.1 0 libjavascriptcoregtk-4.1-0").
async function namesNoVersion(owner, soname) {
  const [, library, major] = /^(.+)\.so\.(\d+)$/.exec(soname) ?? [];
  if (!library) return false;
  const text = await readFile(`/var/lib/dpkg/info/${owner}:amd64.shlibs`, 'utf8').catch(() => '');
  return text.split('\n').some((line) => line.trim() === `${library} ${major} ${owner}`);
}

test('the dependencies name the package of every library the program and its extension load', async () => {
  const depends = parseDepends(fields.Depends);
  const cache = await output('ldconfig', ['-p']);
  const owners = new Map();  // library -> package, as this system has them
  for (const binary of BINARIES) {
    const needed = (await output('readelf', ['--dynamic', path.join(unpacked, binary)]))
      .split('\n').map((line) => /\(NEEDED\)\s+Shared library: \[(.+)\]/.exec(line)?.[1]).filter(Boolean);
    assert.ok(needed.some((soname) => /^libwebkit2gtk-4\.1\.so\./.test(soname)), `${binary}: ${needed.join(' ')}`);
    for (const soname of needed) {
      const resolved = new RegExp(`^\\s+${soname.replace(/[.+]/g, '\\$&')} \\(libc6,x86-64\\) => (\\S+)$`, 'm').exec(cache)?.[1];
      assert.ok(resolved, `${soname} is not installed here`);
      if (!owners.has(soname)) {
        const search = async (file) => (await output('dpkg-query', ['--search', file])).split(':')[0];
        owners.set(soname, await search(resolved).catch(async () => search((await output('realpath', [resolved])).trim())));
      }
      const owner = owners.get(soname);
      assert.ok(depends.has(owner), `${binary} loads ${soname} of ${owner}, which Depends lacks: ${fields.Depends}`);
      // dpkg-shlibdeps writes the lowest version with the symbols used (from
      // the package's symbols file), else the package's shlibs entry, which
      // may name no version at all (JavaScriptCore's has no symbols file and
      // names none).
      const constraint = await namesNoVersion(owner, soname) ? /^(>= \S+)?$/ : /^>= \S+$/;
      assert.match(depends.get(owner), constraint, `${owner} has no version constraint`);
    }
  }
});

test('the package holds the program, its web process extension, menu entry, metainfo, icons at their sizes and Debian\'s documents, nothing else', async () => {
  const icons = await sourceIcons();
  const expected = [...PROGRAM_FILES, ...DEBIAN_DOCUMENTS, ...icons.map((icon) => iconPath(icon.width))].sort();
  assert.deepEqual(await packageFiles(packagePath), expected);
  for (const icon of icons) {
    const installed = await readUnpacked(iconPath(icon.width));
    assert.deepEqual(pngSize(installed), { width: icon.width, height: icon.height }, icon.name);
    assert.ok(installed.equals(icon.bytes), `${iconPath(icon.width)} is not ${icon.name}`);
  }
});

test('`cmake --install` of the release build lays out the program files alone', async (t) => {
  const prefix = await mkdtemp(path.join(os.tmpdir(), 'pelikent-install-'));
  t.after(() => rm(prefix, { recursive: true, force: true }));
  await output('cmake', ['--install', process.env.PELIKENT_PACKAGE_BUILD, '--prefix', prefix]);
  const installed = (await output('find', [prefix, '-not', '-type', 'd'])).trim().split('\n')
    .map((file) => file.slice(prefix.length)).sort();
  const icons = await sourceIcons();
  const expected = [...PROGRAM_FILES, ...icons.map((icon) => iconPath(icon.width))]
    .map((file) => file.replace(/^\/usr/, '')).sort();
  assert.deepEqual(installed, expected);
});

test('lintian finds no error in the package', async () => {
  const result = await run('lintian', ['--fail-on', 'error', '--no-tag-display-limit', packagePath]);
  const errors = result.stdout.split('\n').filter((line) => line.startsWith('E: '));
  assert.deepEqual(errors, []);
  assert.equal(result.code, 0, result.stdout + result.stderr);
  // Warnings are not errors but are shown.
  const warnings = result.stdout.split('\n').filter((line) => line.startsWith('W: '));
  if (warnings.length) console.log(warnings.join('\n'));
});

test('the menu entry is valid and names the program, its icon, its Turkish comment and its window class', async () => {
  const file = path.join(unpacked, DESKTOP_ENTRY);
  const validation = await run('desktop-file-validate', [file]);
  assert.equal(validation.code, 0, validation.stdout + validation.stderr);
  assert.doesNotMatch(validation.stdout + validation.stderr, /error:|warning:/);

  const entry = parseDesktopEntry(await readFile(file, 'utf8'));
  assert.equal(entry.Type, 'Application');
  assert.equal(entry.Name, 'Pelikent');
  assert.equal(entry.Comment, 'Klinik yönetim paneli, kendi penceresinde');
  assert.deepEqual(entry.Categories.split(';').filter(Boolean), ['Office', 'MedicalSoftware']);
  assert.equal(entry.Icon, identifier);
  assert.equal(entry.Terminal, 'false');
  // GDK's class of the windows is the program name with a capital letter.
  assert.equal(entry.StartupWMClass, 'Pelikent');
  assert.equal(`/usr/bin/${entry.Exec}`, PROGRAM, `Exec=${entry.Exec} is not the packaged program`);
});

test('the metainfo is valid and carries the manifest\'s identity and the package\'s version', async () => {
  const file = path.join(unpacked, METAINFO);
  const validation = await run('appstreamcli', ['validate', '--no-net', '--pedantic', file]);
  assert.equal(validation.code, 0, validation.stdout + validation.stderr);
  const xml = await readFile(file, 'utf8');
  const one = (pattern) => {
    const matches = [...xml.matchAll(new RegExp(pattern, 'g'))];
    assert.equal(matches.length, 1, `${pattern} in ${xml}`);
    return matches[0][1];
  };
  assert.equal(one('<component type="([^"]+)">'), 'desktop-application');
  assert.equal(one('<id>([^<]+)</id>'), identifier);
  assert.equal(one('<name>([^<]+)</name>'), 'Pelikent');
  assert.equal(one('<developer_name>([^<]+)</developer_name>'), 'Velmora Yazılım');
  assert.equal(one('<release version="([^"]+)"'), fields.Version);
  assert.equal(one('<launchable type="desktop-id">([^<]+)</launchable>'), path.basename(DESKTOP_ENTRY));
  assert.equal(one('<binary>([^<]+)</binary>'), 'pelikent');
});

test('the packaged program is a stripped release build that starts at the panel', async () => {
  const program = await readUnpacked(PROGRAM);
  // The start address and the certificate of a development or test build
  // (the permission set names http://localhost:3001 in every build).
  for (const development of ['http://localhost:3001/login', 'localhost-cert.pem']) {
    assert.equal(program.includes(development), false, `the program carries "${development}"`);
  }
  assert.ok(program.includes('panel.pelikent.com.tr'), 'the panel host is not in the program');
  for (const binary of BINARIES) {
    const sections = await output('readelf', ['--section-headers', '--wide', path.join(unpacked, binary)]);
    assert.doesNotMatch(sections, /\.debug_info|\.symtab/, `${binary} is not stripped`);
  }
});

test('a development build is refused by cpack before anything is packaged', async (t) => {
  const cases = [
    ['a start address', `-DPELIKENT_START_URL=http://localhost:3001/login`],
    ['a trusted test certificate', `-DPELIKENT_TEST_TRUSTED_CERT=${sourceDir}/tests/gtk/fixtures/localhost-cert.pem`],
  ];
  for (const [what, setting] of cases) {
    const build = await mkdtemp(path.join(os.tmpdir(), 'pelikent-development-'));
    t.after(() => rm(build, { recursive: true, force: true }));
    await output('cmake', ['-S', sourceDir, '-B', build, setting,
      '-DPELIKENT_BUILD_TESTS=OFF', '-DPELIKENT_BUILD_BENCHMARKS=OFF']);
    const packed = await run('cpack', ['--config', path.join(build, 'CPackConfig.cmake'), '-B', path.join(build, 'out')]);
    assert.notEqual(packed.code, 0, `${what}: cpack packaged a development build`);
    assert.match(packed.stdout + packed.stderr, /only a\s+release\s+build\s+is\s+packaged/, what);
    const left = await run('find', [path.join(build, 'out'), '-name', '*.deb']);
    assert.equal(left.stdout.trim(), '', `${what}: a package was written`);
  }
});
