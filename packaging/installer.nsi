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
      nsExec::Exec 'taskkill /F /IM Vorlix.exe'
      Pop $R4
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
