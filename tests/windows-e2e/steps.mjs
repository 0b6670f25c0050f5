// Steps that several tests of the suite take alike: the main window as it is
// shown, the panel's page reached from the login page, the invoice's print
// window, whether the program is still running.
import { PANEL, pageAt, until } from './harness.mjs';

export const isMainWindow = (w) => w.className === 'PelikentWindow' && w.visible && w.title === 'Pelikent';
export const isSplash = (w) => w.className === 'PelikentShadowWindow';

// The main window once it is shown; with `splashGone`, once the splash has
// gone as well.
export async function mainWindowShown(shell, { splashGone = false } = {}) {
  return until('the main window shown', async () => {
    const windows = await shell.windows();
    const main = windows.find(isMainWindow);
    return main && !(splashGone && windows.some(isSplash)) && main;
  }, { timeout: 30000 });
}

// The panel's page, reached from the login page the program starts on
// (`options` as shell.page's, for the wait for the login page).
export async function panelPage(shell, options) {
  const page = await shell.page('the login page', pageAt(`${PANEL}/login`), options);
  await page.goto(`${PANEL}/panel`);
  return page;
}

// The print window "Yazdır" that the invoice on the panel's `page` opens.
export async function invoicePrintWindow(shell, page) {
  await page.click('#ac-fatura');
  return until('the print window', async () =>
    (await shell.windows()).find((w) => w.title === 'Yazdır' && w.visible));
}

// The program's exit status if it ends within `ms`, else 'running'.
export function exitWithin(shell, ms) {
  return Promise.race([shell.exited, new Promise((resolve) => setTimeout(() => resolve('running'), ms))]);
}
