; The per-user installer of Pelikent (NSIS 3, Unicode, 64-bit).
; No administrator rights: the program goes to %LOCALAPPDATA%\Programs\Pelikent,
; its Start-menu shortcut and uninstall entry to the user's own part of the
; system. A newer version installs over an older one in its folder: the
; older one's uninstaller removes its files first, so one entry and the
; newer files are left. installer_settings.nsh and the file lists are
; written by CMake (nsis.cmake).
Unicode true
Target amd64-unicode
!include "LogicLib.nsh"
!include "installer_settings.nsh"

Name "${PELIKENT_PRODUCT_NAME}"
Caption "${PELIKENT_PRODUCT_NAME} Kurulumu"
OutFile "${PELIKENT_OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PELIKENT_PRODUCT_NAME}"
SetCompressor /SOLID lzma
ShowInstDetails nevershow
ShowUninstDetails nevershow
BrandingText "${PELIKENT_COMPANY}"

LoadLanguageFile "${NSISDIR}\Contrib\Language files\Turkish.nlf"

; The uninstaller when makensis has written it, before it is packed into
; the installer (signed, when signing, and a copy kept); the installer once
; it is whole (a signature covers the bytes as they are then). A failure
; stops the build.
!uninstfinalize '${PELIKENT_FINALIZE_UNINSTALLER}' = 0
!ifdef PELIKENT_SIGN_INSTALLER
  !finalize '${PELIKENT_SIGN_INSTALLER}' = 0
!endif

; The installer's own version block.
VIProductVersion "${PELIKENT_VERSION}.0"
VIFileVersion "${PELIKENT_VERSION}.0"
VIAddVersionKey /LANG=${LANG_TURKISH} "ProductName" "${PELIKENT_PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_TURKISH} "CompanyName" "${PELIKENT_COMPANY}"
VIAddVersionKey /LANG=${LANG_TURKISH} "FileDescription" "${PELIKENT_PRODUCT_NAME} Kurulumu"
VIAddVersionKey /LANG=${LANG_TURKISH} "FileVersion" "${PELIKENT_VERSION}"
VIAddVersionKey /LANG=${LANG_TURKISH} "ProductVersion" "${PELIKENT_VERSION}"
VIAddVersionKey /LANG=${LANG_TURKISH} "LegalCopyright" "${PELIKENT_COPYRIGHT}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PELIKENT_IDENTIFIER}"
; The WebView2 Runtime's client id with its updater.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; $0: the runtime's version as its updater records it ("" or "0.0.0.0" when
; there is none). Per machine it is in the 32-bit part of the registry, per
; user in the user's own.
Function WebView2Version
  SetRegView 64
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
FunctionEnd

; A running Pelikent holds its executable: Windows does not let it be
; written, so its folder would be left half replaced (or half removed).
; Until it ends, the user is told in Turkish to close it; a silent run stops.
!macro PELIKENT_ENSURE_NOT_RUNNING un doing
Function ${un}EnsureNotRunning
  ${Do}
    ${IfNot} ${FileExists} "$INSTDIR\${PELIKENT_EXE}"
      ${Break}
    ${EndIf}
    ClearErrors
    FileOpen $0 "$INSTDIR\${PELIKENT_EXE}" a
    ${IfNot} ${Errors}
      FileClose $0
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Pelikent şu anda çalışıyor; ${doing} önce kapatılması gerekiyor.$\r$\n$\r$\nPelikent'i bildirim alanındaki simgesinin menüsünden (Çıkış) kapatın, sonra Yeniden Dene'ye basın." \
      /SD IDCANCEL IDRETRY retry
    SetErrorLevel 3
    Quit
    retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro PELIKENT_ENSURE_NOT_RUNNING "" "yeni sürümün kurulabilmesi için"
!insertmacro PELIKENT_ENSURE_NOT_RUNNING "un." "kaldırılabilmesi için"

Function .onInit
  SetShellVarContext current
  ; An earlier install is upgraded where it is.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
  Call WebView2Version
  ${If} $0 == ""
    ; A silent install goes on: whoever deploys silently installs the runtime too.
    MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 \
      "Pelikent, Microsoft Edge WebView2 Çalışma Zamanı (WebView2 Runtime) ile çalışır; bu bilgisayarda bulunamadı.$\r$\n$\r$\nLütfen önce Microsoft'un WebView2 Runtime kurulum programını (Evergreen Bootstrapper) şu adresten indirip kurun:$\r$\nhttps://go.microsoft.com/fwlink/p/?LinkId=2124703$\r$\n$\r$\nWindows 11'de ve güncel Windows 10'da bu bileşen genellikle zaten yüklüdür.$\r$\n$\r$\nPelikent'in kurulumuna yine de devam edilsin mi?" \
      /SD IDYES IDYES webview2_accepted
    Abort
    webview2_accepted:
  ${EndIf}
  Call EnsureNotRunning
FunctionEnd

; The earlier version's own uninstaller removes what it installed (files
; this version no longer has among them), run in place and waited for; then
; its copy, which cannot remove itself while it runs.
Function RemoveEarlierVersion
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $1 == ""
  ${OrIfNot} ${FileExists} "$1\uninstall.exe"
    Return
  ${EndIf}
  ExecWait '"$1\uninstall.exe" /S _?=$1' $2
  ${If} $2 != 0
    MessageBox MB_OK|MB_ICONSTOP "Pelikent'in önceki sürümü kaldırılamadı ($2); kurulum durduruldu." /SD IDOK
    SetErrorLevel 4
    Quit
  ${EndIf}
  Delete "$1\uninstall.exe"
  RMDir "$1"
FunctionEnd

Section "Pelikent"
  ; The folder may have been chosen on the directory page since the start.
  Call EnsureNotRunning
  Call RemoveEarlierVersion
  SetOutPath "$INSTDIR"
  !include "installer_files.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PELIKENT_PRODUCT_NAME}.lnk" "$INSTDIR\${PELIKENT_EXE}" "" "$INSTDIR\${PELIKENT_EXE}" 0 \
    SW_SHOWNORMAL "" "${PELIKENT_PRODUCT_NAME}"

  ; The uninstall entry carries the executable's version block's values.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PELIKENT_PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${PELIKENT_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PELIKENT_COMPANY}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\${PELIKENT_EXE}$\",0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "VersionMajor" ${PELIKENT_VERSION_MAJOR}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "VersionMinor" ${PELIKENT_VERSION_MINOR}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize 0 $1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

Function un.onInit
  SetShellVarContext current
  Call un.EnsureNotRunning
FunctionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${PELIKENT_PRODUCT_NAME}.lnk"
  !include "installer_uninstall_files.nsh"
  Delete "$INSTDIR\uninstall.exe"
  ; Only an empty folder goes: nothing the user put there is removed.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
