// What reaches the shell from beside the panel: a framed site of another
// origin, and another user of the same computer. Watched from outside: the
// programs the desktop is asked to start, the Downloads folder and the
// notifications, the program's descriptors and standard error.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readdir, readFile, readlink } from 'node:fs/promises';
import { test } from 'node:test';

import { clickAt, runTool, sleep, waitFor } from './harness.mjs';
import {
  SAVED_TITLE, namesIn, notificationsOf, openPanelPage, startPanelShell,
} from './panel-session.mjs';

// Cells of the pages these tests pass through (demo-panel/README.md).
const CELLS = {
  'ac-cerceve': [530, 280],
  'cerceve-form-seli': [320, 30],
  'cerceve-indirmeler': [530, 30],
  'ac-pdf-kaydet': [740, 30],
  'ac-yeni-sekme-ic': [110, 130],
  'geri-panel': [110, 30],
};
const click = async (context, id) => {
  const [x, y] = CELLS[id];
  await runTool('xdotool', ['mousemove', String(context.main.x + x + 3), String(context.main.y + y + 3)],
    { env: context.env });
  await clickAt(context.env, context.main.x + x, context.main.y + y, 1);
};

// Long enough for a refused navigation or download to have shown whatever it would.
const SETTLE_MS = 1500;

// "load" events carry the path with its query.
const loadsOf = async (server, path) => (await server.events('load')).filter((event) => event.path === path);

async function openFramingPage(context, cell, site) {
  await openPanelPage(context);
  await click(context, 'ac-cerceve');
  await waitFor(async () => (await context.server.events('layout')).some((event) => event.path === '/panel/cerceve'),
    { what: 'the framing page' });
  const before = (await context.server.events('frame-load')).length;
  await click(context, cell);
  await waitFor(async () => (await context.server.events('frame-load'))
    .slice(before).some((event) => event.path === `/cerceve/${site}`), { what: `the framed site's ${site} page` });
  const layouts = (await context.server.events('layout')).filter((event) => event.path === '/panel/cerceve');
  return layouts.at(-1).elements['dis-cerceve'];
}

test('a framed site\'s form flood launches nothing; a real click in it launches the browser once', async (t) => {
  const context = await startPanelShell(t, { fakeApplications: true });
  const { server, applications, env, main } = context;
  const frame = await openFramingPage(context, 'cerceve-form-seli', 'form-seli');

  await waitFor(async () => (await server.events('form-flood-done')).length === 1,
    { what: 'the ten submits without a gesture', timeout: 20000 });
  await sleep(SETTLE_MS);
  assert.deepEqual(await applications.opened(), [], 'a submit without a gesture was handed to a program');

  // The frame's own button, clicked as a user would.
  await runTool('xdotool', ['mousemove', String(main.x + frame.x + 113), String(main.y + frame.y + 33)], { env });
  await clickAt(env, main.x + frame.x + 110, main.y + frame.y + 30, 1);
  const opened = await waitFor(async () => {
    const all = await applications.opened();
    return all.length > 0 && all;
  }, { what: 'the clicked submit to reach the browser' });
  await sleep(SETTLE_MS);
  assert.deepEqual(await applications.opened(), opened, 'the click was handed out more than once');
  assert.deepEqual(opened, [{ application: 'pelikent-test-browser', argument: 'https://example.org/tiklandi' }]);
  // The panel page is still the window's own.
  assert.equal((await loadsOf(server, '/panel/cerceve?site=form-seli')).length, 1);
});

test('frames in frames of a framed site serving attachments save nothing and tell nothing', async (t) => {
  const context = await startPanelShell(t);
  const { server, home, monitor } = context;
  await openFramingPage(context, 'cerceve-indirmeler', 'indirmeler');
  const attachmentsAsked = async () => (await server.log())
    .filter((entry) => entry.kind === 'request' && entry.port === server.port + 1 && entry.path.startsWith('/cerceve/ek'));
  await waitFor(async () => (await attachmentsAsked()).length === 3, { what: 'the three attachments to be asked for' });
  await sleep(SETTLE_MS);
  assert.deepEqual(await namesIn(home.downloads), [], 'a framed site\'s file landed in Downloads');
  assert.deepEqual(notificationsOf(monitor), []);
  assert.deepEqual(monitor.shownItems(), []);
});

// The program's listening Unix sockets, as /proc/net/unix names them
// ("@name" for an abstract one), found by the inodes of its descriptors.
async function listeningSockets(pid) {
  const inodes = new Set();
  for (const fd of await readdir(`/proc/${pid}/fd`)) {
    const target = await readlink(`/proc/${pid}/fd/${fd}`).catch(() => '');
    const match = /^socket:\[(\d+)\]$/.exec(target);
    if (match) inodes.add(match[1]);
  }
  const listening = [];
  for (const line of (await readFile('/proc/net/unix', 'utf8')).split('\n').slice(1)) {
    const [, , , flags, , state, inode, name] = line.trim().split(/\s+/);
    // __SO_ACCEPTCON in the flags: a listening socket.
    if (name && inodes.has(inode) && (parseInt(flags, 16) & 0x10000) && state === '01') listening.push(name);
  }
  return listening;
}

const descriptorsOf = async (pid) => (await readdir(`/proc/${pid}/fd`)).length;

// Opens `count` connections to each address and keeps them, idle, until its
// standard input closes; reports what came of them. A connection that finds
// the queue full is tried again as the program drains it, for 15 s in all.
const FLOOD = `
import errno, json, socket, sys, time
count = int(sys.argv[1])
held, result = [], {}
deadline = time.monotonic() + 15
for name in sys.argv[2:]:
    address = '\\0' + name[1:] if name.startswith('@') else name
    outcome = {}
    for _ in range(count):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.setblocking(False)
        while True:
            try:
                s.connect(address)
                key = 'connected'
            except BlockingIOError:
                if time.monotonic() < deadline:
                    time.sleep(0.005)
                    continue
                key = 'queue full'
            except OSError as error:
                key = error.strerror
            break
        outcome[key] = outcome.get(key, 0) + 1
        held.append(s)
    result[name] = outcome
print(json.dumps(result), flush=True)
sys.stdin.read()
`;

// The system's own: another user can run it.
const PYTHON = '/usr/bin/python3';

function startFlood(asNobody, count, addresses) {
  const command = asNobody
    ? ['setpriv', ['--reuid=65534', '--regid=65534', '--clear-groups', PYTHON, '-c', FLOOD, String(count), ...addresses]]
    : [PYTHON, ['-c', FLOOD, String(count), ...addresses]];
  const child = spawn(command[0], command[1], { stdio: ['pipe', 'pipe', 'inherit'] });
  let output = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => { output += chunk; });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  return {
    report: () => waitFor(() => output.includes('\n') && JSON.parse(output), { what: 'the flood to be in place' }),
    stop: () => {
      child.stdin.end();
      return exited;
    },
  };
}

test('another user\'s connection flood, and the user\'s own, cost the shell neither its answers nor its descriptors', async (t) => {
  const context = await startPanelShell(t);
  const { shell, server, home, monitor } = context;
  await openPanelPage(context);
  const limit = 256;
  await runTool('prlimit', ['--pid', String(shell.pid), `--nofile=${limit}:${limit}`]);
  const addresses = await listeningSockets(shell.pid);
  assert.ok(addresses.length > 0, 'the program listens on no Unix socket');
  const figures = { addresses, descriptorsBefore: await descriptorsOf(shell.pid), stderrBefore: shell.stderr().length };

  // Printed however the test ends: the figures of a program that fails are the point.
  t.after(async () => {
    figures.stderrGrowth = shell.stderr().length - figures.stderrBefore;
    if (shell.running()) figures.descriptorsAtTheEnd = await descriptorsOf(shell.pid).catch(() => null);
    console.log('connection flood figures:', JSON.stringify(figures, null, 1));
  });
  for (const [who, asNobody] of [['nobody', true], ['the user', false]]) {
    const flood = startFlood(asNobody, 400, addresses);
    t.after(() => flood.stop());
    figures[`flood by ${who}`] = await flood.report();
    // Let the program meet the whole flood before it is asked for anything.
    await sleep(SETTLE_MS);
    figures[`descriptors under the flood by ${who}`] = await descriptorsOf(shell.pid);

    // A save through the bridge, and a navigation the web process puts to
    // the UI process: both must still be answered.
    const saves = monitor.notifications().length;
    let started = performance.now();
    await click(context, 'ac-pdf-kaydet');
    await waitFor(() => monitor.notifications().length === saves + 1, { what: 'the save to be announced', timeout: 60000 });
    figures[`save under the flood by ${who} (ms)`] = Math.round(performance.now() - started);
    assert.equal(monitor.notifications().at(-1).summary, SAVED_TITLE);

    const loads = (await server.events('load')).length;
    started = performance.now();
    await click(context, 'ac-yeni-sekme-ic');
    await waitFor(async () => (await server.events('load')).slice(loads).some((event) => event.path === '/panel/hastalar'),
      { what: 'the navigation to load', timeout: 60000 });
    figures[`navigation under the flood by ${who} (ms)`] = Math.round(performance.now() - started);
    figures[`descriptors after the flood by ${who}`] = await descriptorsOf(shell.pid);
    await flood.stop();
    // Back to the panel's home for the next round.
    const back = (await server.events('load')).length;
    await click(context, 'geri-panel');
    await waitFor(async () => (await server.events('load')).slice(back).some((event) => event.path === '/panel'),
      { what: 'the panel page again' });
  }
  figures.stderrGrowth = shell.stderr().length - figures.stderrBefore;

  assert.ok(shell.running(), 'the program ended');
  assert.ok(figures['descriptors under the flood by nobody'] < limit - 32, JSON.stringify(figures));
  assert.ok(figures['descriptors under the flood by the user'] < limit - 32, JSON.stringify(figures));
  assert.ok(figures.stderrGrowth < 64 * 1024, `the standard error grew by ${figures.stderrGrowth} bytes`);
  assert.equal((await namesIn(home.downloads)).length, 2);
});
