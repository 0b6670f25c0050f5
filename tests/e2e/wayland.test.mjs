// The program on a Wayland desktop: sway, headless, as a tiling session has
// it. Its windows go by the app id the compositor reads (the desktop entry's
// name), and a second launch that carries the compositor's activation token
// brings the running window forward, as only a token can on Wayland.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  activationTokenToolPath, launchShell, makeHome, runTool, sleep, startDemoPanel, startSway, swayHandedOver, waitFor,
} from './harness.mjs';

const IDENTIFIER = 'com.pelikent.desktop';

test('on sway the windows carry the desktop entry\'s app id, and a second launch with the compositor\'s token brings the main window forward', async (t) => {
  if (!process.env.DBUS_SESSION_BUS_ADDRESS) throw new Error('run the test inside dbus-run-session');
  const home = await makeHome();
  t.after(() => home.remove());
  const sway = await startSway(home, { config: ['focus_on_window_activation focus'] });
  t.after(() => sway.stop());
  const { env } = sway;
  const panel = await startDemoPanel(env);
  t.after(() => panel.stop());
  const shell = launchShell(env);
  t.after(() => shell.stop());

  // The splash hands over to the main window, which has the focus.
  const main = await swayHandedOver(sway, shell);
  assert.equal(main.appId, IDENTIFIER);
  assert.equal(main.name, 'Pelikent');

  // The user goes to another workspace; the window stays where it was.
  await sway.command('workspace 2');
  await waitFor(async () => (await sway.focusedWorkspace()) === '2', { what: 'workspace 2 in front' });
  assert.equal((await sway.views()).find((view) => view.id === main.id).focused, false);

  // A launcher asks the compositor for a token and starts the program with it.
  const token = (await runTool(activationTokenToolPath, [IDENTIFIER], { env })).trim();
  assert.ok(token.length > 0);
  const second = launchShell(env, { extraEnv: { XDG_ACTIVATION_TOKEN: token } });
  t.after(() => second.stop());
  const exit = await Promise.race([second.exited, sleep(15000).then(() => null)]);
  assert.ok(exit, 'the second launch did not end');
  assert.deepEqual([exit.code, exit.signal], [0, null], second.stderr());
  await waitFor(async () => (await sway.views()).find((view) => view.id === main.id)?.focused,
    { what: 'the main window forward with the focus' });
  assert.equal(await sway.focusedWorkspace(), main.workspace);
});
