; The installer of the RX-8140KT color sensor adjustment tool. scripts/package.sh
; builds it for each architecture:
;   makensis -DVERSION=1.0.0 -DARCH=win32|win64 -DSTAGE=<folder of the files>
;            -DOUTFILE=<setup.exe> [-DWITH_DIAG] installer.nsi
; The 64-bit one installs into the 64-bit Program Files folder and registers
; in the 64-bit registry. /S installs (and the uninstaller uninstalls)
; silently.
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "LogicLib.nsh"
!include "x64.nsh"

!define PRODUCT "RX-8140KT color sensor adjustment tool"
!define FOLDER "RX-8140KT Sensor Adjust"
!define EXE "rx8140kt-sensor-adjust.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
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
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}.0"
VIAddVersionKey "ProductVersion" "${VERSION}.0"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 the RX-8140KT sensor adjustment tool authors"

Page directory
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
FunctionEnd

Function un.onInit
  !insertmacro Views
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  File "${STAGE}\${EXE}"
!ifdef WITH_DIAG
  File "${STAGE}\rx8140kt-diag.exe"
!endif
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "${SHORTCUT}" "$INSTDIR\${EXE}"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\rx8140kt-diag.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  ; The printer's library, which the user copied in beside the tool.
  Delete "$INSTDIR\HostPortLib.dll"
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
  Delete "${SHORTCUT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
