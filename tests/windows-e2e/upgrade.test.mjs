// An IT-pushed upgrade over a running Pelikent: the older MSI of the
// windows-e2e build (the same program as an older version) installed, the
// installed pelikent.exe started with a download in flight, then this
// version's MSI installed silently over it. The package's own action closes
// the program's tray window before InstallValidate (the Restart Manager,
// which would otherwise close it, then finds no file in use): it ends with
// status 0, its download cancelled and no half-written file left; the
// install needs no restart of Windows (status 0, not 3010), one product is
// left, the newer one, and pelikent.exe is another file; and the package
// starts the installed Pelikent again (how, the log says: through the
// desktop's shell, so not elevated, or directly), which is printed and ended.
//
// The packages install for the machine: run from an elevated prompt (the
// test is skipped otherwise). Pelikent must not be installed from another
// source meanwhile: an MSI of its upgrade code found first is removed.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import {
  PANEL, downloadsFolder, elevated, fileId, launchShell, msiProducts, msiexec, onWindows, pageAt, processes, until,
  windowsOf,
} from './harness.mjs';
import { startFixtureServer } from './fixture-server.mjs';
import { exitWithin, isMainWindow, mainWindowShown } from './steps.mjs';

const skip = !onWindows() && 'runs on Windows with the WebView2 runtime only';
const UPGRADE_CODE = '{C403F2D2-6A07-4D8B-A6FF-B6F402D043F5}';
const build = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'build-windows-e2e');

// The build's two packages: this version's and the older one of the same program.
function packages() {
  const names = fs.existsSync(build) ? fs.readdirSync(build) : [];
  const newer = process.env.PELIKENT_MSI ?? names.filter((n) => /^pelikent-\d+\.\d+\.\d+\.msi$/.test(n)).map((n) => path.join(build, n))[0];
  const older = process.env.PELIKENT_OLDER_MSI ?? names.filter((n) => /-older\.msi$/.test(n)).map((n) => path.join(build, n))[0];
  return { newer, older };
}
const installed = path.join(process.env.ProgramFiles ?? 'C:\\Program Files', 'Pelikent', 'pelikent.exe');

let server;
before(async () => { if (!skip) server = await startFixtureServer({ port: Number(new URL(PANEL).port) }); });
after(async () => { await server?.stop(); });

const removeEvery = async (logs, name) => {
  for (const { product } of await msiProducts(UPGRADE_CODE)) await msiexec(['/x', product], path.join(logs, `${name}.log`));
};

test('a newer MSI over a running Pelikent closes it (status 0, no half-written download) and replaces its files', { skip }, async (t) => {
  if (!(await elevated())) return t.skip('the packages install for the machine: run from an elevated prompt');
  const { newer, older } = packages();
  const logs = fs.mkdtempSync(path.join(os.tmpdir(), 'pelikent-msi-'));
  assert.ok(newer && older, `the windows-e2e build's two MSIs (${build}): pelikent-<version>.msi and pelikent-<older>-older.msi`);
  t.diagnostic(`packages: ${older} then ${newer}; logs in ${logs}`);
  const folder = await downloadsFolder();
  const leftovers = () => fs.readdirSync(folder).filter((name) => name.startsWith('yavas'));
  assert.deepEqual(leftovers(), [], `remove ${leftovers().join(', ')} from ${folder} first`);
  await removeEvery(logs, 'before');
  t.after(() => removeEvery(logs, 'after'));

  assert.equal(await msiexec(['/i', older], path.join(logs, 'older.log')), 0);
  const [oldProduct] = await msiProducts(UPGRADE_CODE);
  const oldFile = await fileId(installed);

  const shell = await launchShell({ program: installed });
  t.after(() => shell.stop());
  await mainWindowShown(shell, { splashGone: true });
  const page = await shell.page('the login page', pageAt(`${PANEL}/login`), { timeout: 30000 });
  await page.evaluate(() => { location.href = '/indir/yavas.bin'; });
  await until('the download in flight', () => leftovers().length > 0 && server.requestsOf('/indir/yavas.bin').length > 0);

  const status = await msiexec(['/i', newer], path.join(logs, 'upgrade.log'));
  assert.equal(status, 0, `msiexec ended with ${status} (3010: a file stayed in use, the program was not closed)`);
  assert.equal(await exitWithin(shell, 30000), 0, 'Pelikent did not end with status 0');
  assert.deepEqual(leftovers(), [], 'the download left a file');
  await until('the download\'s connection closed', () => server.requestsOf('/indir/yavas.bin').every((r) => r.dropped));

  const products = await msiProducts(UPGRADE_CODE);
  assert.equal(products.length, 1);
  assert.notEqual(products[0].product, oldProduct.product);
  assert.notEqual(products[0].version, oldProduct.version);
  assert.notEqual(await fileId(installed), oldFile, 'pelikent.exe is the same file as before');

  // The package ended it and starts it again: said, and ended.
  const raw = fs.readFileSync(path.join(logs, 'upgrade.log'));
  const log = raw[0] === 0xff && raw[1] === 0xfe ? raw.toString('utf16le') : raw.toString('latin1');
  assert.match(log, /PelikentEndRunning: ended: /, 'the package did not end the running Pelikent');
  t.diagnostic(log.split(/\r?\n/).filter((line) => /PelikentStartAgain: /.test(line)).join('; '));
  const restarted = await until('Pelikent started again', async () =>
    (await processes()).find((p) => /^pelikent\.exe$/i.test(p.name) && p.pid !== shell.pid), { timeout: 60000, every: 1000 })
    .catch(() => null);
  assert.ok(restarted, 'Pelikent was not started again within a minute');
  const shown = await until('its main window', async () => (await windowsOf(restarted.pid)).find(isMainWindow),
    { timeout: 30000 }).catch(() => null);
  t.diagnostic(`started again: ${restarted.commandLine}; main window ${shown ? 'shown' : 'not shown'}`);
  process.kill(restarted.pid);
});
