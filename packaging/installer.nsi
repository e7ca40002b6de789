; The per-user installer of Vorlix: no elevation, the program in the user's programs folder
; (%LOCALAPPDATA%\Programs\Vorlix), a Start-menu shortcut and an uninstaller that keeps the
; user's data folder (%APPDATA%\Vorlix: the change journal must outlive the program).
; The updater starts it with /SILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS right
; before the running program ends; /S works as well.
;   makensis -DSOURCE=<folder with Vorlix.exe, web, config.json> -DOUTFILE=<setup.exe> -DVERSION=1.8.3 installer.nsi
; A 64-bit installer for a 64-bit program (and one that runs where only 64-bit Windows code can).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!ifndef VERSION
  !define VERSION "1.8.3"
!endif
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorlix"

Name "Vorlix"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Vorlix"
BrandingText "Vorlix ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1049 "ProductName" "Vorlix"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка Vorlix"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "Vorlix"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\Vorlix.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Запустить Vorlix"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Var Closed        ; the program was running and had to be closed first
Var CloseApps     ; /CLOSEAPPLICATIONS: close it without asking

Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/SILENT" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/CLOSEAPPLICATIONS" $R1
  ${If} ${Errors}
    StrCpy $CloseApps 0
  ${Else}
    StrCpy $CloseApps 1
  ${EndIf}
  StrCpy $Closed 0
FunctionEnd

; The long form of the path in $5 (8.3 names expanded), itself when that fails.
!macro LongPath
  System::Call 'kernel32::GetLongPathNameW(w r5, w .r6, i ${NSIS_MAX_STRLEN}) i .r7'
  ${If} $7 > 0
  ${AndIf} $7 < ${NSIS_MAX_STRLEN}
    StrCpy $5 $6
  ${EndIf}
!macroend

; Ends the program where it runs from the install folder, and there alone: a copy of Vorlix.exe
; started from anywhere else (a portable one, a build folder) is not ours to close. A process is
; told by its image's full path, compared without regard to case; one we may not open is left.
; Uses $0-$9, which nothing else here does.
Function CloseInstalledProgram
  StrCpy $5 "$INSTDIR\Vorlix.exe"
  !insertmacro LongPath
  StrCpy $8 $5
  System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r0' ; TH32CS_SNAPPROCESS
  ${If} $0 P= -1
    Return
  ${EndIf}
  ; PROCESSENTRY32W is 568 bytes in a 64-bit process; its process id lies at offset 8.
  System::Alloc 568
  Pop $1
  System::Call '*$1(i 568)'
  System::Call 'kernel32::Process32FirstW(p r0, p r1) i .r2'
  ${DoWhile} $2 <> 0
    System::Call '*$1(i, i, i .r9)'
    ; PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE
    System::Call 'kernel32::OpenProcess(i 0x00101001, i 0, i r9) p .r3'
    ${If} $3 P<> 0
      System::Call 'kernel32::QueryFullProcessImageNameW(p r3, i 0, w .r5, *i ${NSIS_MAX_STRLEN}) i .r4'
      ${If} $4 <> 0
        !insertmacro LongPath
        ${If} $5 == $8
          System::Call 'kernel32::TerminateProcess(p r3, i 1)'
          ; Its file stays in use until it has ended.
          System::Call 'kernel32::WaitForSingleObject(p r3, i 5000)'
        ${EndIf}
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r3)'
    ${EndIf}
    System::Call 'kernel32::Process32NextW(p r0, p r1) i .r2'
  ${Loop}
  System::Free $1
  System::Call 'kernel32::CloseHandle(p r0)'
FunctionEnd

; Waits up to 15 s for the installed Vorlix.exe to be free (the updater ends the program
; 1.5 s after starting us); then closes it when allowed, else asks the user.
Function WaitForProgram
  IfFileExists "$INSTDIR\Vorlix.exe" 0 done
  StrCpy $R2 0
  retry:
    ClearErrors
    FileOpen $R3 "$INSTDIR\Vorlix.exe" a
    ${IfNot} ${Errors}
      FileClose $R3
      Goto done
    ${EndIf}
    StrCpy $Closed 1
    IntOp $R2 $R2 + 1
    ${If} $R2 < 30
      Sleep 500
      Goto retry
    ${EndIf}
    ${If} $CloseApps == 1
    ${OrIf} ${Silent}
      Call CloseInstalledProgram
      Sleep 1000
      StrCpy $R2 20
      Goto retry_once
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Vorlix запущен. Закройте программу и нажмите «Повтор»." /SD IDCANCEL IDRETRY retry_reset
    Abort "Установка отменена: Vorlix не закрыт."
  retry_reset:
    StrCpy $R2 0
    Goto retry
  retry_once:
    ClearErrors
    FileOpen $R3 "$INSTDIR\Vorlix.exe" a
    ${IfNot} ${Errors}
      FileClose $R3
      Goto done
    ${EndIf}
    Abort "Не удалось закрыть Vorlix."
  done:
FunctionEnd

Section "Vorlix" Main
  SetOutPath "$INSTDIR"
  Call WaitForProgram
  ; The front-end's files carry hashed names: the old ones go before the new ones come.
  RMDir /r "$INSTDIR\web"
  File "${SOURCE}/Vorlix.exe"
  File "${SOURCE}/config.json"
  ; The folder's contents by a wildcard: "File /r web" would take every folder named web
  ; anywhere below SOURCE.
  SetOutPath "$INSTDIR\web"
  File /r "${SOURCE}/web/*.*"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Vorlix.lnk" "$INSTDIR\Vorlix.exe" "" "$INSTDIR\Vorlix.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Vorlix"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Vorlix"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Vorlix.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $R0 $R1 $R2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $R0

  ; An update closed the running program: it comes back as the new version.
  ${If} $Closed == 1
  ${AndIf} ${Silent}
    Exec '"$INSTDIR\Vorlix.exe"'
  ${EndIf}
SectionEnd

Section "Uninstall"
  ; Only what the installer put here; %APPDATA%\Vorlix (journal, settings) stays.
  Delete "$INSTDIR\Vorlix.exe"
  Delete "$INSTDIR\config.json"
  RMDir /r "$INSTDIR\web"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Vorlix.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
