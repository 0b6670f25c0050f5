// The MSI's question when the WebView2 Runtime is missing, as the NSIS
// installer asks it: a custom action of the package's interface sequence,
// so it runs only when the install has a user interface (a silent install
// goes on and its log says why). "Hayır" ends the install, nothing installed.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

extern "C" __declspec(dllexport) UINT __stdcall PelikentAskWebView2(MSIHANDLE install) {
  const MSIHANDLE record = MsiCreateRecord(0);
  MsiRecordSetStringW(record, 0,
                      L"Pelikent, Microsoft Edge WebView2 Çalışma Zamanı (WebView2 Runtime) ile çalışır; bu "
                      L"bilgisayarda bulunamadı.\r\n\r\nLütfen önce Microsoft'un WebView2 Runtime kurulum programını "
                      L"(Evergreen Bootstrapper) şu adresten indirip kurun:\r\n"
                      L"https://go.microsoft.com/fwlink/p/?LinkId=2124703\r\n\r\nWindows 11'de ve güncel Windows "
                      L"10'da bu bileşen genellikle zaten yüklüdür.\r\n\r\nPelikent'in kurulumuna yine de devam "
                      L"edilsin mi?");
  const int answer = MsiProcessMessage(
      install, static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_USER | MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2),
      record);
  MsiCloseHandle(record);
  return answer == IDNO ? ERROR_INSTALL_USEREXIT : ERROR_SUCCESS;
}
