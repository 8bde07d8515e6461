; The installer of the RX-8140KT color sensor adjustment tool. scripts/package.sh
; builds it for each architecture:
;   makensis -DVERSION=1.0.0 -DARCH=win32|win64 -DSTAGE=<folder of the files>
;            -DDLL_CHECK=<rx8140kt-dll-check.exe> -DOUTFILE=<setup.exe>
;            [-DWITH_DIAG] installer.nsi
; The 64-bit one installs into the 64-bit Program Files folder and registers
; in the 64-bit registry. /S installs (and the uninstaller uninstalls)
; silently; /HOSTPORTDLL=<file> copies the vendor's library into the program
; folder after checking it (a page asks for it otherwise). The installer
; writes only into an empty folder or one of an earlier installation, and
; keeps the names of the files it wrote there in a list: the uninstaller
; removes those and no others.
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "LogicLib.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"
!include "nsDialogs.nsh"

!define PRODUCT "RX-8140KT color sensor adjustment tool"
!define PUBLISHER "RX-8140KT tool developers"
!define FOLDER "RX-8140KT Sensor Adjust"
!define EXE "rx8140kt-sensor-adjust.exe"
!define LIBRARY "HostPortLib.dll"
!define LIST "installed-files.txt"
!define MENU "$SMPROGRAMS\${PRODUCT}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\RX8140KT-SensorAdjust"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
!if "${ARCH}" == "win64"
InstallDir "$PROGRAMFILES64\${FOLDER}"
!else
InstallDir "$PROGRAMFILES\${FOLDER}"
!endif
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}.0"
VIAddVersionKey "ProductVersion" "${VERSION}.0"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 the RX-8140KT sensor adjustment tool authors"

; The library to copy, from /HOSTPORTDLL= or the page.
Var HostPortDll
Var DllField

Page directory "" "" DirectoryLeave
Page custom LibraryPage LibraryLeave
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!macro Views
  SetShellVarContext all
!if "${ARCH}" == "win64"
  SetRegView 64
!endif
!macroend

Function .onInit
!if "${ARCH}" == "win64"
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "This is the 64-bit ${PRODUCT}; it needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
!endif
  !insertmacro Views
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/HOSTPORTDLL=" $HostPortDll
  ${If} ${Errors}
    StrCpy $HostPortDll ""
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro Views
FunctionEnd

; $R9: empty when $INSTDIR is missing, empty or an earlier installation of
; the tool (one with the list, or, from before the list, with the tool and
; the uninstaller); else why it is refused.
Function CheckFolder
  StrCpy $R9 ""
  ${If} ${FileExists} "$INSTDIR\${LIST}"
    Return
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\${EXE}"
  ${AndIf} ${FileExists} "$INSTDIR\uninstall.exe"
    Return
  ${EndIf}
  FindFirst $0 $1 "$INSTDIR\*"
  ${DoWhile} $1 != ""
    ${If} $1 != "."
    ${AndIf} $1 != ".."
      StrCpy $R9 "The folder $INSTDIR is not empty and holds no earlier installation of the tool. Choose an empty folder."
      ${Break}
    ${EndIf}
    FindNext $0 $1
  ${Loop}
  FindClose $0
FunctionEnd

; $R9: empty when no library is to be copied or $HostPortDll is the
; vendor's library for this installer's architecture; else why not.
Function CheckLibrary
  StrCpy $R9 ""
  ${If} $HostPortDll == ""
    Return
  ${EndIf}
  InitPluginsDir
  File "/oname=$PLUGINSDIR\rx8140kt-dll-check.exe" "${DLL_CHECK}"
  nsExec::ExecToStack '"$PLUGINSDIR\rx8140kt-dll-check.exe" "$HostPortDll"'
  Pop $0
  Pop $1
  ${If} $0 != 0
    StrCpy $R9 $1
    ${If} $R9 == ""
      StrCpy $R9 "Cannot check $HostPortDll ($0)."
    ${EndIf}
  ${EndIf}
FunctionEnd

Function DirectoryLeave
  Call CheckFolder
  ${If} $R9 != ""
    MessageBox MB_ICONEXCLAMATION "$R9"
    Abort
  ${EndIf}
FunctionEnd

Function LibraryPage
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 40u "The printer vendor's USB interface library, ${LIBRARY}, does not come with the tool. Choose its file to copy it into the program folder, or leave the field empty and copy it there later (which needs administrator rights)."
  Pop $0
  ${NSD_CreateFileRequest} 0 44u 75% 12u "$HostPortDll"
  Pop $DllField
  ${NSD_CreateBrowseButton} 77% 43u 23% 14u "Browse..."
  Pop $0
  ${NSD_OnClick} $0 BrowseLibrary
  nsDialogs::Show
FunctionEnd

Function BrowseLibrary
  ${NSD_GetText} $DllField $0
  nsDialogs::SelectFileDialog open "$0" "${LIBRARY}|${LIBRARY}|DLL files (*.dll)|*.dll"
  Pop $0
  ${If} $0 != ""
    ${NSD_SetText} $DllField $0
  ${EndIf}
FunctionEnd

Function LibraryLeave
  ${NSD_GetText} $DllField $HostPortDll
  Call CheckLibrary
  ${If} $R9 != ""
    MessageBox MB_ICONEXCLAMATION "$R9"
    Abort
  ${EndIf}
FunctionEnd

; Ends a silent or shown installation, before it has written anything.
!macro Refuse
  ${If} $R9 != ""
    MessageBox MB_ICONSTOP "$R9$\r$\nNothing was installed." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
!macroend

Section
  ; The pages checked already; a silent installation has had no pages.
  Call CheckFolder
  !insertmacro Refuse
  Call CheckLibrary
  !insertmacro Refuse

  ; A library that an earlier installation copied stays the installer's.
  StrCpy $R8 0
  ClearErrors
  FileOpen $0 "$INSTDIR\${LIST}" r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileRead $0 $1
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      ${If} $1 == "${LIBRARY}$\r$\n"
        StrCpy $R8 1
      ${EndIf}
    ${Loop}
    FileClose $0
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "${STAGE}\${EXE}"
!ifdef WITH_DIAG
  File "${STAGE}\rx8140kt-diag.exe"
!endif
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} $HostPortDll != ""
    ClearErrors
    CopyFiles /SILENT /FILESONLY "$HostPortDll" "$INSTDIR\${LIBRARY}"
    ${If} ${Errors}
      MessageBox MB_ICONSTOP "Cannot copy $HostPortDll to $INSTDIR\${LIBRARY}." /SD IDOK
      SetErrorLevel 2
    ${Else}
      StrCpy $R8 1
    ${EndIf}
  ${EndIf}

  FileOpen $0 "$INSTDIR\${LIST}" w
  FileWrite $0 "${EXE}$\r$\n"
!ifdef WITH_DIAG
  FileWrite $0 "rx8140kt-diag.exe$\r$\n"
!endif
  FileWrite $0 "README.txt$\r$\n"
  FileWrite $0 "LICENSE.txt$\r$\n"
  ${If} $R8 = 1
    FileWrite $0 "${LIBRARY}$\r$\n"
  ${EndIf}
  FileClose $0

  ; The single shortcut of earlier versions.
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  CreateDirectory "${MENU}"
  CreateShortCut "${MENU}\${PRODUCT}.lnk" "$INSTDIR\${EXE}"
  CreateShortCut "${MENU}\README.lnk" "$INSTDIR\README.txt"
!ifdef WITH_DIAG
  ; A console in the program folder (the output path), with the help shown.
  CreateShortCut "${MENU}\rx8140kt-diag console.lnk" "$SYSDIR\cmd.exe" "/k rx8140kt-diag.exe --help"
!endif

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; The files of the list, one name a line; others in the folder stay.
  ClearErrors
  FileOpen $0 "$INSTDIR\${LIST}" r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileRead $0 $1
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      StrCpy $2 $1 2 -2
      ${If} $2 == "$\r$\n"
        StrCpy $1 $1 -2
      ${EndIf}
      ${If} $1 != ""
        Delete "$INSTDIR\$1"
      ${EndIf}
    ${Loop}
    FileClose $0
  ${EndIf}
  Delete "$INSTDIR\${LIST}"
  ; This runs from a copy of the uninstaller, started by the original one,
  ; which may not have ended yet: its file is deleted once it can be (for
  ; at most 10 s).
  StrCpy $R0 0
  delete_uninstaller:
    Delete "$INSTDIR\uninstall.exe"
    IfFileExists "$INSTDIR\uninstall.exe" 0 uninstaller_deleted
    IntOp $R0 $R0 + 1
    IntCmp $R0 100 uninstaller_deleted
    Sleep 100
    Goto delete_uninstaller
  uninstaller_deleted:
  RMDir "$INSTDIR"
  Delete "${MENU}\${PRODUCT}.lnk"
  Delete "${MENU}\README.lnk"
  Delete "${MENU}\rx8140kt-diag console.lnk"
  RMDir "${MENU}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
