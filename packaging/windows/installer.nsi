; The per-user Windows installer of MURBO BINGO, built on Debian with makensis
; by scripts/package-windows.sh, which defines:
;   PRODUCT      the product name, e.g. MURBO BINGO
;   VERSION      the program's version, MAJOR.MINOR.PATCH
;   PUBLISHER    the maker, e.g. murbo
;   IDENTIFIER   the program's identifier: the key of the "Apps & features" entry
;                and the name of the data folder, which is never touched
;   FILES        folder holding murbo-bingo.exe, WebView2Loader.dll,
;                WebView2-LICENSE.txt and LICENSE.txt
;   ICON         the application's .ico
;   OUTFILE      the installer to write
;   SIGN         (optional) the signing script (scripts/sign-windows.sh): the
;                uninstaller and the installer are signed as they are written
;
; No administrator rights: everything goes under the user's own
; %LOCALAPPDATA%\Programs\MURBO BINGO, the Start menu of the user and HKCU.
; /S installs or uninstalls silently.

; A 64-bit installer for the 64-bit program.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; The files' own times (fixed by the build) go into the installer, not the
; time of the build.
SetDateSave on
CRCCheck on

!define EXE "murbo-bingo.exe"
!define UNINSTALLER "Uninstall ${PRODUCT}.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; Where the Evergreen WebView2 runtime registers itself (the EdgeUpdate
; client of the runtime): per machine in the 32-bit view, per user in HKCU.
!define RUNTIME_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define RUNTIME_PAGE "https://developer.microsoft.com/en-us/microsoft-edge/webview2/"

!ifdef SIGN
  ; makensis runs these on each file it writes; a failure stops the build.
  !uninstfinalize 'bash "${SIGN}" "%1"' = 0
  !finalize 'bash "${SIGN}" "%1"' = 0
!endif

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first is the fallback; Japanese where the system speaks it.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

LangString RUNTIME_MISSING ${LANG_ENGLISH} "${PRODUCT} needs the Microsoft Edge WebView2 Runtime, which was not found on this computer.$\r$\n$\r$\nGet the Evergreen Runtime from ${RUNTIME_PAGE} and install it.$\r$\n$\r$\nOpen that page now?"
LangString RUNTIME_MISSING ${LANG_JAPANESE} "${PRODUCT} には Microsoft Edge WebView2 ランタイムが必要ですが、このコンピューターには見つかりませんでした。$\r$\n$\r$\n${RUNTIME_PAGE} から Evergreen 版を入手してインストールしてください。$\r$\n$\r$\nこのページを今すぐ開きますか?"
LangString PROGRAM_RUNNING ${LANG_ENGLISH} "${PRODUCT} is running. Close it, then choose Retry.$\r$\n$\r$\n$INSTDIR\${EXE}"
LangString PROGRAM_RUNNING ${LANG_JAPANESE} "${PRODUCT} が実行中です。終了してから [再試行] を選んでください。$\r$\n$\r$\n$INSTDIR\${EXE}"

; The installer's own version block.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

; Stops while the installed program runs: its file cannot be replaced or
; removed then. A running program cannot be opened for writing, which is the
; test; nothing is written. Retry tries again; Cancel (and a silent run)
; stops without changing anything.
!macro REFUSE_WHILE_RUNNING
  retry_running:
  IfFileExists "$INSTDIR\${EXE}" 0 not_running
  ClearErrors
  FileOpen $0 "$INSTDIR\${EXE}" a
  IfErrors 0 close_probe
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(PROGRAM_RUNNING)" /SD IDCANCEL IDRETRY retry_running
  SetErrorLevel 3
  Quit
  close_probe:
  FileClose $0
  not_running:
!macroend

; The runtime is registered when its pv value holds a version other than
; empty or 0.0.0.0.
Function RuntimeVersionCounts
  Exch $0
  StrCmp $0 "" absent
  StrCmp $0 "0.0.0.0" absent
  StrCpy $0 1
  Goto done
  absent:
  StrCpy $0 0
  done:
  Exch $0
FunctionEnd

; Tells the user where to get the runtime when it is not registered, and
; offers to open that page (not in a silent run).
Function CheckRuntime
  ReadRegStr $1 HKLM "SOFTWARE\WOW6432Node\${RUNTIME_CLIENT}" "pv"
  Push $1
  Call RuntimeVersionCounts
  Pop $1
  StrCmp $1 1 found
  ReadRegStr $1 HKCU "Software\${RUNTIME_CLIENT}" "pv"
  Push $1
  Call RuntimeVersionCounts
  Pop $1
  StrCmp $1 1 found
  MessageBox MB_YESNO|MB_ICONEXCLAMATION "$(RUNTIME_MISSING)" /SD IDNO IDNO found
  ExecShell "open" "${RUNTIME_PAGE}"
  found:
FunctionEnd

Section "${PRODUCT}"
  SetShellVarContext current
  !insertmacro REFUSE_WHILE_RUNNING
  SetOutPath "$INSTDIR"
  File "${FILES}\${EXE}"
  File "${FILES}\WebView2Loader.dll"
  File "${FILES}\WebView2-LICENSE.txt"
  File "${FILES}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  ; The entry in "Apps & features" (and "Programs and Features").
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\${EXE}$\",0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\${UNINSTALLER}$\""
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\${UNINSTALLER}$\" /S"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
  Call CheckRuntime
SectionEnd

; Removes the program, its shortcut and its entry. The saved game in
; %LOCALAPPDATA%\${IDENTIFIER} is the user's and stays.
Section "Uninstall"
  SetShellVarContext current
  !insertmacro REFUSE_WHILE_RUNNING
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\WebView2-LICENSE.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only when empty: nothing the user put there is removed.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
