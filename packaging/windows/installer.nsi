; The setup program of the RX-8140KT color sensor adjustment tool.
; scripts/package.sh builds it for each architecture:
;   makensis -DVERSION=<a.b.c.build> -DARCH=win32|win64 -DSTAGE=<folder of the files>
;            -DFILES=<files.nsh> -DDLL_CHECK=<rx8140kt-dll-check.exe> -DOUTFILE=<setup.exe>
;            [-DWITH_DIAG] [-DSIGN=<command signing %1>] installer.nsi
; FILES names each staged file once: !insertmacro InstallFile <folder> <name>.
; The options, exit codes and what is written where: README.txt.
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "LogicLib.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"
!include "nsDialogs.nsh"

!if "${ARCH}" == "win64"
  !define BITS "64-bit"
!else
  !define BITS "32-bit"
!endif
!define TOOL "RX-8140KT color sensor adjustment tool"
!define PRODUCT "${TOOL} (${BITS})"
!define PUBLISHER "RX-8140KT tool developers"
!define FOLDER "RX-8140KT Sensor Adjust"
!define EXE "rx8140kt-sensor-adjust.exe"
!define LIBRARY "HostPortLib.dll"
!define LIST "installed-files.txt"
; The list's first line: what makes a folder an installation of ours.
!define MARKER "RX8140KT-SensorAdjust ${ARCH} setup: installed files"
!define MENU "$SMPROGRAMS\${PRODUCT}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\RX8140KT-SensorAdjust-${ARCH}"
; The key of earlier setup programs, one for both architectures.
!define OLD_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\RX8140KT-SensorAdjust"
; The MSI package's own key: present while it is installed.
!define MSI_KEY "Software\RX8140KT-SensorAdjust"
!define SETTINGS_KEY "SOFTWARE\RX8140KT"
; The single-instance lock of the tool and rx8140kt-diag.
!define MUTEX "${TOOL}"
!define LOG "$TEMP\rx8140kt-setup-${ARCH}.log"

; Exit codes.
!define E_UNKNOWN_OPTION 10
!define E_BAD_VALUE 11
!define E_LIBRARY 12
!define E_FOREIGN_FOLDER 13
!define E_OTHER_FOLDER 14
!define E_DOWNGRADE 15
!define E_MSI 16
!define E_RUNNING 17
!define E_STEP_FAILED 18
!define E_WINDOWS 19

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
!if "${ARCH}" == "win64"
InstallDir "$PROGRAMFILES64\${FOLDER}"
!else
InstallDir "$PROGRAMFILES\${FOLDER}"
!endif
ShowInstDetails nevershow
ShowUninstDetails nevershow
!ifdef SIGN
!uninstfinalize '${SIGN}'
!endif

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${TOOL}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 the RX-8140KT sensor adjustment tool authors"

Var HostPortDll
Var VendorId
Var ProductId
Var DllField
; The folder and version of the installation there is, if any.
Var PreviousDir
Var PreviousVersion
Var LogFile
Var List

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

; A line in the log file (UTF-16LE), with the time.
!macro Log text
  Push "${text}"
  Call LogLine
!macroend
!macro unLog text
  Push "${text}"
  Call un.LogLine
!macroend

!macro LogFunction UN
Function ${UN}LogLine
  Exch $0
  Push $1
  ${GetTime} "" "L" $R0 $R1 $R2 $R3 $R4 $R5 $R6
  ClearErrors
  FileOpen $1 "$LogFile" a
  ${IfNot} ${Errors}
    FileSeek $1 0 END $R3
    ${If} $R3 == 0
      FileWriteWord $1 0xFEFF
    ${EndIf}
    FileWriteUTF16LE $1 "$R2-$R1-$R0 $R4:$R5:$R6 $0$\r$\n"
    FileClose $1
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro LogFunction ""
!insertmacro LogFunction "un."

; Ends the setup program: the reason in a box (none with /S) and the log.
!macro Quit code text
  !insertmacro Log "refused (exit code ${code}): ${text}"
  MessageBox MB_ICONSTOP "${text}$\r$\nNothing was installed." /SD IDOK
  SetErrorLevel ${code}
  Quit
!macroend

; True (the mutex is there) while the tool or rx8140kt-diag runs.
!macro IsRunning var
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${MUTEX}") p.s'
  Pop ${var}
  ${If} ${var} P<> 0
    System::Call 'kernel32::CloseHandle(p s)' ${var}
    StrCpy ${var} 1
  ${Else}
    StrCpy ${var} 0
  ${EndIf}
!macroend

!macro ReadLine handle var
  FileReadUTF16LE ${handle} ${var}
  StrCpy $R0 ${var} 2 -2
  ${If} $R0 == "$\r$\n"
    StrCpy ${var} ${var} -2
  ${EndIf}
!macroend

Function .onInit
  StrCpy $LogFile "${LOG}"
  !insertmacro Log "${PRODUCT} ${VERSION} setup started: $CMDLINE"
!if "${ARCH}" == "win64"
  ${IfNot} ${RunningX64}
    !insertmacro Quit ${E_WINDOWS} "This is the 64-bit ${TOOL}; it needs 64-bit Windows."
  ${EndIf}
!endif
  !insertmacro Views
  InitPluginsDir
  File "/oname=$PLUGINSDIR\rx8140kt-dll-check.exe" "${DLL_CHECK}"
  ; The command line as Windows passed it, read by the helper.
  System::Call 'kernel32::GetCommandLineW() p.r0'
  System::Call 'kernel32::SetEnvironmentVariableW(w "RX8140KT_SETUP_COMMAND_LINE", p r0)'
  nsExec::ExecToStack '"$PLUGINSDIR\rx8140kt-dll-check.exe" --setup-options "$PLUGINSDIR\options.txt"'
  Pop $0
  Pop $1
  ${If} $0 == ${E_UNKNOWN_OPTION}
  ${OrIf} $0 == ${E_BAD_VALUE}
    !insertmacro Quit $0 "$1"
  ${ElseIf} $0 != 0
    !insertmacro Quit ${E_BAD_VALUE} "Cannot read the command line ($0): $1"
  ${EndIf}
  FileOpen $2 "$PLUGINSDIR\options.txt" r
  !insertmacro ReadLine $2 $HostPortDll
  !insertmacro ReadLine $2 $VendorId
  !insertmacro ReadLine $2 $ProductId
  !insertmacro ReadLine $2 $3
  FileClose $2

  ; An earlier installation: its folder is the one, and its version the
  ; oldest this one may replace.
  ReadRegStr $PreviousDir HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $PreviousVersion HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $PreviousDir == ""
    ReadRegStr $PreviousDir HKLM "${OLD_UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $PreviousVersion HKLM "${OLD_UNINSTALL_KEY}" "DisplayVersion"
  ${EndIf}
  ${If} $3 != ""
    StrCpy $INSTDIR $3
  ${ElseIf} $PreviousDir != ""
    StrCpy $INSTDIR $PreviousDir
  ${EndIf}
  ${If} $VendorId != ""
  ${OrIf} $ProductId != ""
    !insertmacro Log "printer USB IDs: vendor [$VendorId], product [$ProductId]"
  ${EndIf}
FunctionEnd

Function un.onInit
  StrCpy $LogFile "$TEMP\rx8140kt-uninstall-${ARCH}.log"
  !insertmacro Views
  ; The removal of the uninstaller itself, by a copy of it in the
  ; temporary folder, once the uninstaller run in place has ended.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DELETE-UNINSTALLER" $1
  ${IfNot} ${Errors}
    StrCpy $R0 0
    ${Do}
      Delete "$INSTDIR\uninstall.exe"
      ${IfNot} ${FileExists} "$INSTDIR\uninstall.exe"
        ${Break}
      ${EndIf}
      IntOp $R0 $R0 + 1
      ${If} $R0 > 100
        Delete /REBOOTOK "$INSTDIR\uninstall.exe"
        ${Break}
      ${EndIf}
      Sleep 100
    ${Loop}
    RMDir /REBOOTOK "$INSTDIR"
    Delete /REBOOTOK "$EXEPATH"
    SetErrorLevel 0
    Quit
  ${EndIf}
  ; Refused while the tool or rx8140kt-diag runs: nothing removed.
  !insertmacro IsRunning $0
  ${If} $0 = 1
    !insertmacro unLog "refused (exit code ${E_RUNNING}): the tool or rx8140kt-diag is running"
    MessageBox MB_ICONSTOP "The ${TOOL} or rx8140kt-diag is running. Close it and uninstall again.$\r$\nNothing was removed." /SD IDOK
    SetErrorLevel ${E_RUNNING}
    Quit
  ${EndIf}
FunctionEnd

; $R9: empty when this installation may go into $INSTDIR, else why not;
; $R7 the exit code.
Function CheckFolder
  StrCpy $R9 ""
  ${GetRoot} "$INSTDIR" $0
  ${If} $0 == ""
    StrCpy $R7 ${E_BAD_VALUE}
    StrCpy $R9 "$INSTDIR is not a full path."
    Return
  ${EndIf}
  ReadRegDWORD $0 HKLM "${MSI_KEY}" "StartMenu"
  ${If} $0 != ""
    StrCpy $R7 ${E_MSI}
    StrCpy $R9 "The ${BITS} ${TOOL} is installed from its MSI package. Remove it first (msiexec /x), or upgrade it with the MSI package."
    Return
  ${EndIf}
  ${If} $PreviousDir != ""
    ; Folder names compare without case and a trailing backslash.
    GetFullPathName $0 "$PreviousDir\."
    GetFullPathName $1 "$INSTDIR\."
    ${If} $0 != $1
      StrCpy $R7 ${E_OTHER_FOLDER}
      StrCpy $R9 "The ${BITS} ${TOOL} is installed in $PreviousDir already; it is upgraded there (give no /D=, or that folder)."
      Return
    ${EndIf}
    ${VersionCompare} "$PreviousVersion" "${VERSION}" $0
    ${If} $0 == 1
      StrCpy $R7 ${E_DOWNGRADE}
      StrCpy $R9 "A newer version ($PreviousVersion) of the ${TOOL} is installed; this is ${VERSION}. Uninstall it first to go back."
      Return
    ${EndIf}
  ${EndIf}
  !insertmacro IsRunning $0
  ${If} $0 = 1
    StrCpy $R7 ${E_RUNNING}
    StrCpy $R9 "The ${TOOL} or rx8140kt-diag is running. Close it and start the setup again."
    Return
  ${EndIf}
  ; A program of ours in use under another user: it cannot be replaced.
  ${If} ${FileExists} "$INSTDIR\${EXE}"
    ClearErrors
    FileOpen $0 "$INSTDIR\${EXE}" a
    ${If} ${Errors}
      StrCpy $R7 ${E_RUNNING}
      StrCpy $R9 "$INSTDIR\${EXE} is in use. Close the tool and start the setup again."
      Return
    ${EndIf}
    FileClose $0
  ${EndIf}
  ; Ours: the list with this product's marker, or a program of ours left.
  ClearErrors
  FileOpen $0 "$INSTDIR\${LIST}" r
  ${IfNot} ${Errors}
    FileReadUTF16LE $0 $1
    FileClose $0
    ${If} $1 == "${MARKER}$\r$\n"
      Return
    ${EndIf}
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\${EXE}"
    Return
  ${EndIf}
  FindFirst $0 $1 "$INSTDIR\*"
  ${DoWhile} $1 != ""
    ${If} $1 != "."
    ${AndIf} $1 != ".."
      StrCpy $R7 ${E_FOREIGN_FOLDER}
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
  nsExec::ExecToStack '"$PLUGINSDIR\rx8140kt-dll-check.exe" "$HostPortDll"'
  Pop $0
  Pop $1
  ${If} $0 != 0
    StrCpy $R7 ${E_LIBRARY}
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

; Ends the installation before it has written anything.
!macro Refuse
  ${If} $R9 != ""
    !insertmacro Quit $R7 "$R9"
  ${EndIf}
!macroend

; One staged file into its folder, noted in the list.
!macro InstallFile folder name
  !if "${folder}" == "."
    SetOutPath "$INSTDIR"
    File /nonfatal "${STAGE}\${name}"
    FileWriteUTF16LE $List "${name}$\r$\n"
  !else
    SetOutPath "$INSTDIR\${folder}"
    File /nonfatal "${STAGE}\${folder}\${name}"
    FileWriteUTF16LE $List "${folder}\${name}$\r$\n"
  !endif
!macroend

; Undoes a first installation that failed on the way: the files of the
; list so far (their folders when empty), the list and the folder.
Function RollBack
  ${If} $PreviousDir == ""
    Push "$INSTDIR\${LIST}"
    Call RemoveListed
    Delete "$INSTDIR\uninstall.exe"
    Delete "$INSTDIR\${LIST}"
    RMDir "$INSTDIR\screenshots\windows"
    RMDir "$INSTDIR\screenshots\linux"
    RMDir "$INSTDIR\screenshots"
    RMDir "$INSTDIR"
  ${EndIf}
FunctionEnd

!macro RemoveListedFunction UN
; The files that the list (given on the stack) names, each a bare name or
; one in a folder of the guide's pictures (screenshots\<folder>\<name>: a
; platform's or a language's, which goes once empty); any other entry (a separator, "..",
; a drive) is left alone and logged. A file in use goes at the next
; restart (the reboot flag).
Function ${UN}RemoveListed
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  ClearErrors
  FileOpen $0 "$0" r
  ${IfNot} ${Errors}
    FileReadUTF16LE $0 $1  ; the marker
    ${Do}
      ClearErrors
      FileReadUTF16LE $0 $1
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      StrCpy $2 $1 2 -2
      ${If} $2 == "$\r$\n"
        StrCpy $1 $1 -2
      ${EndIf}
      StrCpy $3 $1
      ; $4: the folder of the guide's pictures, checked as a bare name.
      StrCpy $4 ""
      StrCpy $2 $1 12
      ${If} $2 == "screenshots\"
        StrCpy $3 $1 "" 12
        ClearErrors
        ${WordFind} "$3" "\" "E#" $2
        ${If} ${Errors}
        ${OrIf} $2 != 2
          StrCpy $3 ""
        ${Else}
          ${WordFind} "$3" "\" "+1" $4
          ${WordFind} "$3" "\" "-1" $3
          ${If} "screenshots\$4\$3" != $1
          ${OrIf} $4 == "."
          ${OrIf} $4 == ".."
            StrCpy $3 ""
          ${EndIf}
          ClearErrors
          ${WordFind} "$4" ":" "E#" $2
          ${IfNot} ${Errors}
            StrCpy $3 ""
          ${EndIf}
          ClearErrors
          ${WordFind} "$4" "/" "E#" $2
          ${IfNot} ${Errors}
            StrCpy $3 ""
          ${EndIf}
        ${EndIf}
        ClearErrors
      ${EndIf}
      ${WordFind} "$3" "\" "E#" $2
      ${IfNot} ${Errors}
        StrCpy $3 ""
      ${EndIf}
      ClearErrors
      ${WordFind} "$3" "/" "E#" $2
      ${IfNot} ${Errors}
        StrCpy $3 ""
      ${EndIf}
      ClearErrors
      ${WordFind} "$3" ":" "E#" $2
      ${IfNot} ${Errors}
        StrCpy $3 ""
      ${EndIf}
      ClearErrors
      ${If} $3 == "."
      ${OrIf} $3 == ".."
        StrCpy $3 ""
      ${EndIf}
      ${If} $3 == ""
        ${If} $1 != ""
          Push "not removed: the list names [$1]"
          Call ${UN}LogLine
        ${EndIf}
      ${Else}
        Delete /REBOOTOK "$INSTDIR\$1"
        ${If} $4 != ""
          RMDir "$INSTDIR\screenshots\$4"
        ${EndIf}
      ${EndIf}
    ${Loop}
    FileClose $0
  ${EndIf}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro RemoveListedFunction ""
!insertmacro RemoveListedFunction "un."

Section
  ; The pages checked already; a silent installation has had no pages.
  Call CheckFolder
  !insertmacro Refuse
  Call CheckLibrary
  !insertmacro Refuse
  !insertmacro Log "installing into $INSTDIR (earlier: [$PreviousDir] [$PreviousVersion])"

  ; A library that an earlier installation copied stays the installer's.
  StrCpy $R8 0
  ${If} ${FileExists} "$INSTDIR\${LIBRARY}"
    ClearErrors
    FileOpen $0 "$INSTDIR\${LIST}" r
    ${IfNot} ${Errors}
      ${Do}
        ClearErrors
        FileReadUTF16LE $0 $1
        ${If} ${Errors}
          ${Break}
        ${EndIf}
        ${If} $1 == "${LIBRARY}$\r$\n"
          StrCpy $R8 1
        ${EndIf}
      ${Loop}
      FileClose $0
    ${EndIf}
  ${EndIf}

  ; The library first: a copy that fails leaves all as it was.
  CreateDirectory "$INSTDIR"
  ${If} $HostPortDll != ""
    ClearErrors
    Delete "$INSTDIR\${LIBRARY}.new"
    CopyFiles /SILENT /FILESONLY "$HostPortDll" "$INSTDIR\${LIBRARY}.new"
    ${IfNot} ${Errors}
      Delete "$INSTDIR\${LIBRARY}"
      Rename "$INSTDIR\${LIBRARY}.new" "$INSTDIR\${LIBRARY}"
    ${EndIf}
    ${If} ${Errors}
      Delete "$INSTDIR\${LIBRARY}.new"
      ${If} $PreviousDir == ""
        RMDir "$INSTDIR"
      ${EndIf}
      !insertmacro Quit ${E_STEP_FAILED} "Cannot copy $HostPortDll to $INSTDIR\${LIBRARY}."
    ${EndIf}
    StrCpy $R8 1
  ${EndIf}

  ClearErrors
  FileOpen $List "$INSTDIR\${LIST}" w
  ${If} ${Errors}
    Call RollBack
    !insertmacro Quit ${E_STEP_FAILED} "Cannot write $INSTDIR\${LIST}."
  ${EndIf}
  FileWriteUTF16LE $List "${MARKER}$\r$\n"
  ${If} $R8 = 1
    FileWriteUTF16LE $List "${LIBRARY}$\r$\n"
  ${EndIf}
  ClearErrors
  !include "${FILES}"
  FileClose $List
  ${If} ${Errors}
    Call RollBack
    !insertmacro Quit ${E_STEP_FAILED} "Cannot write the files into $INSTDIR."
  ${EndIf}
  SetOutPath "$INSTDIR"
  ClearErrors
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} ${Errors}
    Call RollBack
    !insertmacro Quit ${E_STEP_FAILED} "Cannot write $INSTDIR\uninstall.exe."
  ${EndIf}

  ; Earlier setup programs: one key and one Start-menu folder for both
  ; architectures.
  DeleteRegKey HKLM "${OLD_UNINSTALL_KEY}"
  Delete "$SMPROGRAMS\${TOOL}\${TOOL}.lnk"
  Delete "$SMPROGRAMS\${TOOL}\README.lnk"
  Delete "$SMPROGRAMS\${TOOL}\rx8140kt-diag console.lnk"
  RMDir "$SMPROGRAMS\${TOOL}"

  CreateDirectory "${MENU}"
  CreateShortCut "${MENU}\${PRODUCT}.lnk" "$INSTDIR\${EXE}"
  CreateShortCut "${MENU}\README.lnk" "$INSTDIR\README.txt"
  CreateShortCut "${MENU}\Service guide.lnk" "$INSTDIR\service-guide.md"
!ifdef WITH_DIAG
  ; A console in the program folder (the output path), with the help shown.
  CreateShortCut "${MENU}\rx8140kt-diag console.lnk" "$SYSDIR\cmd.exe" "/k rx8140kt-diag.exe --help"
!endif

  ${If} $VendorId != ""
    WriteRegStr HKLM "${SETTINGS_KEY}" "PrinterVendorId" "$VendorId"
  ${EndIf}
  ${If} $ProductId != ""
    WriteRegStr HKLM "${SETTINGS_KEY}" "PrinterProductId" "$ProductId"
  ${EndIf}

  ; The entry last: an installation that did not finish is not registered.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" _?=$INSTDIR'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  !insertmacro Log "installed ${VERSION} into $INSTDIR"
SectionEnd

Section "Uninstall"
  ; A file in use (the tool run by another user) goes at the next restart,
  ; with everything else now: exit code 3010.
  Push "$INSTDIR\${LIST}"
  Call un.RemoveListed
  Delete /REBOOTOK "$INSTDIR\${LIST}"
  RMDir "$INSTDIR\screenshots\windows"
  RMDir "$INSTDIR\screenshots\linux"
  RMDir "$INSTDIR\screenshots"
  Delete "${MENU}\${PRODUCT}.lnk"
  Delete "${MENU}\README.lnk"
  Delete "${MENU}\Service guide.lnk"
  Delete "${MENU}\rx8140kt-diag console.lnk"
  RMDir "${MENU}"
  DeleteRegValue HKLM "${SETTINGS_KEY}" "PrinterVendorId"
  DeleteRegValue HKLM "${SETTINGS_KEY}" "PrinterProductId"
  DeleteRegKey /ifempty HKLM "${SETTINGS_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; Run in place (_?=), the uninstaller cannot delete its own file: a copy
  ; of it does, once this process has ended.
  GetFullPathName $0 "$EXEDIR\."
  GetFullPathName $1 "$INSTDIR\."
  ${If} $0 == $1
    InitPluginsDir
    GetTempFileName $2
    Delete $2
    CopyFiles /SILENT "$EXEPATH" "$2.exe"
    Exec '"$2.exe" /S /DELETE-UNINSTALLER _?=$INSTDIR'
  ${Else}
    Delete /REBOOTOK "$INSTDIR\uninstall.exe"
    RMDir /REBOOTOK "$INSTDIR"
  ${EndIf}
  ${If} ${RebootFlag}
    SetErrorLevel 3010
    !insertmacro unLog "uninstalled from $INSTDIR; files in use go at the next restart (exit code 3010)"
  ${Else}
    SetErrorLevel 0
    !insertmacro unLog "uninstalled from $INSTDIR"
  ${EndIf}
SectionEnd
