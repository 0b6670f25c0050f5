// Checks the harness itself against the real desktop tools, without the
// program: if these fail, a failing end-to-end test says nothing about the
// shell.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  activeWindow, findWindows, makeHome, parseMonitorOutput, registerFakeApplications, requestClose, runTool,
  screenshot, startBusMonitor, startSession, startSway, startWaybar, trayPanel, waitFor, waitForWindow,
} from './harness.mjs';

let session;
before(async () => { session = await startSession(); });
after(async () => { await session?.stop(); });

test('the desktop has a window manager, the tray host at the top right and a notification daemon', async () => {
  const wm = await runTool('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: session.env });
  assert.match(wm, /window id #/);
  const panel = await trayPanel(session.env);
  assert.deepEqual([panel.x, panel.y, panel.width, panel.height], [1920 - 200, 0, 200, 32]);
  const owner = await runTool('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus',
    '/org/freedesktop/DBus', 'org.freedesktop.DBus.GetNameOwner', 'string:org.freedesktop.Notifications'],
  { env: session.env });
  assert.match(owner, /string ":/);
});

test('a window is found by name, measured, seen in a screenshot, focused and closed by request', async (t) => {
  const child = spawn('xmessage', ['-name', 'harness-probe', '-title', 'Harness Probe', '-bg', '#d01020',
    '-geometry', '300x120+200+150', 'probe'], { env: session.env, stdio: 'ignore' });
  t.after(() => child.exitCode === null && child.kill());
  const window = await waitForWindow(session.env, { name: '^Harness Probe$', viewable: true });
  assert.equal(window.title, 'Harness Probe');
  assert.equal(window.width, 300);
  assert.equal(window.height, 120);
  assert.equal(window.undecorated, false);
  assert.equal((await findWindows(session.env, { name: '^Harness Probe$', width: 301 })).length, 0);

  await waitFor(async () => (await activeWindow(session.env)) === window.id, { what: 'the probe to get the focus' });

  // The window's own background, at its far corner; the pixel just outside belongs to the frame.
  const image = await screenshot(session.env);
  const inside = image.pixel(window.x + window.width - 3, window.y + window.height - 3);
  assert.deepEqual(inside, [0xd0, 0x10, 0x20]);
  assert.notDeepEqual(image.pixel(window.x + window.width + 2, window.y + window.height - 3), [0xd0, 0x10, 0x20]);

  const exited = once(child, 'exit');
  await requestClose(session.env, window.id);
  await exited;
});

test('notifications and file-manager calls are read off the bus as records', async (t) => {
  const monitor = await startBusMonitor(session.env);
  t.after(() => monitor.stop());
  const summary = 'İndirme "tamam"landı';
  const body = 'rapor (2).pdf\nikinci satır';
  await runTool('notify-send', [summary, body], { env: session.env });
  await runTool('gdbus', ['call', '--session', '--dest', 'org.freedesktop.FileManager1',
    '--object-path', '/org/freedesktop/FileManager1', '--method', 'org.freedesktop.FileManager1.ShowItems',
    "['file:///tmp/a%20b.pdf', 'file:///tmp/c.txt']", 'x'], { env: session.env, allowFailure: true });
  const [notification] = await waitFor(() => monitor.notifications().length && monitor.notifications(),
    { what: 'the Notify call' });
  assert.equal(notification.summary, summary);
  assert.equal(notification.body, body);
  assert.equal(notification.appName, 'notify-send');
  const shown = await waitFor(() => monitor.shownItems().length && monitor.shownItems(), { what: 'ShowItems' });
  assert.deepEqual(shown, [['file:///tmp/a%20b.pdf', 'file:///tmp/c.txt']]);
});

test('dbus-monitor text parses into nested arguments', () => {
  const text = [
    'method call time=1.5 sender=:1.3 -> destination=:1.1 serial=9 path=/p; interface=org.x.Y; member=Go',
    '   string "a "quoted"',
    'line"',
    '   array [',
    '      dict entry(',
    '         string "k"',
    '         variant             int64 -7',
    '      )',
    '   ]',
    '   array [',
    '   ]',
    '   boolean true',
    'signal time=2 sender=org.freedesktop.DBus -> destination=:1.2 serial=2 path=/; interface=org.freedesktop.DBus; member=NameLost',
    '   string ":1.2"',
  ].join('\n');
  const [call, signal] = parseMonitorOutput(text);
  assert.equal(call.type, 'method call');
  assert.equal(call.interface, 'org.x.Y');
  assert.equal(call.member, 'Go');
  assert.deepEqual(call.args, ['a "quoted"\nline', [['k', -7]], [], true]);
  assert.equal(signal.type, 'signal');
  assert.deepEqual(signal.args, [':1.2']);
});

// dbus-monitor writes a line at a time: a reader can catch a message half out.
test('dbus-monitor text that stops inside a string, array or struct marks its last message truncated', () => {
  const header = 'method call time=1.5 sender=:1.3 -> destination=:1.1 serial=9 path=/p; interface=org.x.Y; member=Go';
  for (const [cut, args] of [
    [['   string "first line'], ['first line\n']],
    [['   array [', '      string "a"'], [['a']]],
    [['   struct {', '      int32 1'], [[1]]],
  ]) {
    const [message] = parseMonitorOutput([header, ...cut, ''].join('\n'));
    assert.equal(message.truncated, true, cut.join(' / '));
    assert.deepEqual(message.args, args);
  }
  const [whole] = parseMonitorOutput([header, '   string "a', 'b"', '   array [', '   ]', ''].join('\n'));
  assert.equal(whole.truncated, undefined);
  assert.deepEqual(whole.args, ['a\nb', []]);
});

test('the fake default applications receive web addresses, mail addresses and PDF files', async () => {
  const apps = await registerFakeApplications(session.home);
  const pdf = path.join(session.home.downloads, 'fatura 1.pdf');
  await writeFile(pdf, '%PDF-1.4\n%%EOF\n');
  for (const target of ['https://example.com/a?b=1', 'mailto:destek@example.com', pdf]) {
    await runTool('gio', ['open', target], { env: session.env });
  }
  const opened = await waitFor(async () => ((await apps.opened()).length === 3) && apps.opened(),
    { what: 'three opened entries' });
  assert.deepEqual(opened.sort((a, b) => a.application.localeCompare(b.application)), [
    { application: 'pelikent-test-browser', argument: 'https://example.com/a?b=1' },
    { application: 'pelikent-test-mail', argument: 'mailto:destek@example.com' },
    { application: 'pelikent-test-pdf', argument: pdf },
  ]);
});

test('headless sway gets a pointer on its seat, and waybar draws its bar along the top with a tray host and no item', async (t) => {
  const home = await makeHome();
  t.after(() => home.remove());
  const sway = await startSway(home, { pointer: true });
  t.after(() => sway.stop());
  const [seat] = JSON.parse(await runTool('swaymsg', ['-t', 'get_seats'], { env: sway.env }));
  assert.equal(seat.capabilities & 1, 1, 'the seat has no pointer');
  assert.deepEqual(seat.devices.map((device) => device.type), ['pointer']);
  await sway.click(960, 540);

  const waybar = await startWaybar(sway, { background: '#123456' });
  t.after(() => waybar.stop());
  assert.deepEqual(await waybar.items(), []);
  const shot = await waitFor(async () => {
    const image = await sway.screenshot();
    return image.pixel(10, 10).join() === waybar.background.join() && image;
  }, { what: 'the bar on screen' });
  assert.deepEqual([shot.width, shot.height], [1920, 1080]);
  assert.deepEqual(shot.pixel(1910, waybar.height - 1), waybar.background);
  assert.notDeepEqual(shot.pixel(10, waybar.height + 10), waybar.background);
});
