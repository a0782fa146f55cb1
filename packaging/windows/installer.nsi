; The per-user Windows installer of MURBO BINGO, built on Debian with makensis
; by scripts/package-windows.sh, which defines:
;   PRODUCT      the product name, e.g. MURBO BINGO
;   VERSION      the program's version, MAJOR.MINOR.PATCH
;   PUBLISHER    the maker, e.g. murbo
;   IDENTIFIER   the program's identifier: the key of the "Apps & features" entry
;                and the name of the data folder, which is never touched
;   FILES        folder holding murbo-bingo.exe, WebView2Loader.dll,
;                WebView2-LICENSE.txt and LICENSE.txt
;   UNINSTALLER_FILE  the uninstaller built from uninstaller.nsi
;   ICON         the application's .ico
;   OUTFILE      the installer to write
;   SIGN         (optional) the signing script (scripts/sign-windows.sh): the
;                installer is signed as it is written (the uninstaller by its
;                own build)
;
; No administrator rights: everything goes under the user's own
; %LOCALAPPDATA%\Programs\MURBO BINGO, the Start menu of the user and HKCU.
; /S installs (or, given to the uninstaller, uninstalls) silently.
; Exit codes (common.nsh): 0 installed; 1 cancelled by the user; 2 aborted;
; 3 stopped, nothing changed, because the installed program is running;
; 4 installed, but no WebView2 runtime is registered on this computer.

; A 64-bit installer for the 64-bit program.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; The files' own times (fixed by the build) go into the installer, not the
; time of the build.
SetDateSave on
CRCCheck on

!include "${__FILEDIR__}\common.nsh"

; Where the Evergreen WebView2 runtime registers itself (the EdgeUpdate
; client of the runtime): per machine in the 32-bit view, per user in HKCU.
!define RUNTIME_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define RUNTIME_PAGE "https://developer.microsoft.com/en-us/microsoft-edge/webview2/"

!ifdef SIGN
  ; makensis runs it on the installer it writes; a failure stops the build.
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
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

; The first is the fallback; Japanese where the system speaks it.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

LangString RUNTIME_MISSING ${LANG_ENGLISH} "${PRODUCT} needs the Microsoft Edge WebView2 Runtime, which was not found on this computer.$\r$\n$\r$\nGet the Evergreen Runtime from ${RUNTIME_PAGE} and install it.$\r$\n$\r$\nOpen that page now?"
LangString RUNTIME_MISSING ${LANG_JAPANESE} "${PRODUCT} には Microsoft Edge WebView2 ランタイムが必要ですが、このコンピューターには見つかりませんでした。$\r$\n$\r$\n${RUNTIME_PAGE} から Evergreen 版を入手してインストールしてください。$\r$\n$\r$\nこのページを今すぐ開きますか?"
!insertmacro PROGRAM_RUNNING_STRINGS

; The installer's own version block.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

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
; offers to open that page (not in a silent run); the exit code is then
; EXIT_NO_RUNTIME.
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
  MessageBox MB_YESNO|MB_ICONEXCLAMATION "$(RUNTIME_MISSING)" /SD IDNO IDNO no_page
  ExecShell "open" "${RUNTIME_PAGE}"
  no_page:
  ; Installed, but the program cannot start until the runtime is there: a
  ; silent install, which shows no notice, says so by its exit code.
  SetErrorLevel ${EXIT_NO_RUNTIME}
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
  File "/oname=${UNINSTALLER}" "${UNINSTALLER_FILE}"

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
