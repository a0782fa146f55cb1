; The uninstaller of MURBO BINGO, "Uninstall MURBO BINGO.exe" in the program
; folder, built by scripts/package-windows.sh before the installer, which
; carries it. It is made as a plain NSIS program, not with WriteUninstaller:
; NSIS's own uninstaller starts a copy of itself from the temporary folder
; and ends at once with 0, so a refusal of that copy never reaches whoever
; started it. This one decides first, in the folder, and ends with its own
; code; only then does a copy of it, from the temporary folder, remove the
; files (the folder's own copy could not delete itself while it runs).
; Defines: PRODUCT, VERSION, PUBLISHER, IDENTIFIER, ICON, OUTFILE, SIGN (as
; installer.nsi).
;
; Exit codes: 0 the removal has begun (a silent one ends shortly after);
; 1 cancelled by the user; 3 stopped, nothing changed: the program is
; running.

Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
SetDateSave on
CRCCheck on

!include "${__FILEDIR__}\common.nsh"

!ifdef SIGN
  !finalize 'bash "${SIGN}" "%1"' = 0
!endif

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define MUI_ICON "${ICON}"
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "$(REMOVED)"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT " "
!define MUI_PAGE_HEADER_TEXT "$(REMOVING)"
!define MUI_PAGE_HEADER_SUBTEXT " "
!insertmacro MUI_PAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

LangString CONFIRM ${LANG_ENGLISH} "Remove ${PRODUCT} from this computer?$\r$\n$\r$\nThe saved game stays in %LOCALAPPDATA%\${IDENTIFIER}."
LangString CONFIRM ${LANG_JAPANESE} "${PRODUCT} をこのコンピューターから削除しますか?$\r$\n$\r$\n保存されたゲームは %LOCALAPPDATA%\${IDENTIFIER} に残ります。"
LangString REMOVING ${LANG_ENGLISH} "Removing ${PRODUCT}"
LangString REMOVING ${LANG_JAPANESE} "${PRODUCT} を削除しています"
LangString REMOVED ${LANG_ENGLISH} "${PRODUCT} has been removed"
LangString REMOVED ${LANG_JAPANESE} "${PRODUCT} を削除しました"
!insertmacro PROGRAM_RUNNING_STRINGS

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Uninstall"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

Function .onInit
  SetShellVarContext current
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVE" $R1
  IfErrors in_folder
  ; The copy in the temporary folder: the folder is the one recorded at install.
  ReadRegStr $INSTDIR HKCU "${UNINSTALL_KEY}" "InstallLocation"
  StrCmp $INSTDIR "" 0 +2
  Abort
  ; The copy cannot delete itself while it runs: at the next start of
  ; Windows where the system lets a user ask for that, else it stays in the
  ; temporary folder.
  Delete /REBOOTOK "$EXEPATH"
  Return

  in_folder:
  StrCpy $INSTDIR $EXEDIR
  !insertmacro REFUSE_WHILE_RUNNING
  MessageBox MB_OKCANCEL|MB_ICONQUESTION "$(CONFIRM)" /SD IDOK IDOK confirmed
  SetErrorLevel 1
  Quit
  confirmed:
  GetTempFileName $R2
  Delete "$R2"
  StrCpy $R2 "$R2.exe"
  ClearErrors
  CopyFiles /SILENT "$EXEPATH" "$R2"
  IfErrors 0 +3
  SetErrorLevel 2
  Quit
  IfSilent 0 +3
  Exec '"$R2" /S /REMOVE'
  Goto +2
  Exec '"$R2" /REMOVE'
  ; Ended from .onInit, which NSIS would count as aborted.
  SetErrorLevel 0
  Quit
FunctionEnd

; Removes the program, its shortcut and its entry. The saved game in
; %LOCALAPPDATA%\${IDENTIFIER} is the user's and stays.
Section "Remove"
  SetShellVarContext current
  !insertmacro REFUSE_WHILE_RUNNING
  ; The folder's uninstaller has just ended; its file may still be held a moment.
  StrCpy $R3 0
  retry_uninstaller:
  ClearErrors
  Delete "$INSTDIR\${UNINSTALLER}"
  IfErrors 0 removed_uninstaller
  IntOp $R3 $R3 + 1
  IntCmp $R3 50 removed_uninstaller
  Sleep 100
  Goto retry_uninstaller
  removed_uninstaller:
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\WebView2-LICENSE.txt"
  Delete "$INSTDIR\LICENSE.txt"
  ; Only when empty: nothing the user put there is removed.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
