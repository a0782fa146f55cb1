; What the installer (installer.nsi) and the uninstaller (uninstaller.nsi)
; share: the installed names, the "Apps & features" key, and the stop while
; the installed program runs.

!define EXE "murbo-bingo.exe"
!define UNINSTALLER "Uninstall ${PRODUCT}.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; Exit codes besides NSIS's own (0 done, 1 cancelled by the user, 2 aborted):
; 3: stopped, nothing changed: the installed program is running;
; 4 (installer): installed, but no WebView2 runtime is registered.
!define EXIT_RUNNING 3
!define EXIT_NO_RUNTIME 4

; After the languages (MUI_LANGUAGE): the message of the stop.
!macro PROGRAM_RUNNING_STRINGS
  LangString PROGRAM_RUNNING ${LANG_ENGLISH} "${PRODUCT} is running. Close it, then choose Retry.$\r$\n$\r$\n$INSTDIR\${EXE}"
  LangString PROGRAM_RUNNING ${LANG_JAPANESE} "${PRODUCT} が実行中です。終了してから [再試行] を選んでください。$\r$\n$\r$\n$INSTDIR\${EXE}"
!macroend

; Stops while the installed program runs: its file cannot be replaced or
; removed then. A running program cannot be opened for writing, which is the
; test; nothing is written. Retry tries again; Cancel (and a silent run)
; stops with EXIT_RUNNING without changing anything.
!macro REFUSE_WHILE_RUNNING
  retry_running:
  IfFileExists "$INSTDIR\${EXE}" 0 not_running
  ClearErrors
  FileOpen $0 "$INSTDIR\${EXE}" a
  IfErrors 0 close_probe
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(PROGRAM_RUNNING)" /SD IDCANCEL IDRETRY retry_running
  SetErrorLevel ${EXIT_RUNNING}
  Quit
  close_probe:
  FileClose $0
  not_running:
!macroend
