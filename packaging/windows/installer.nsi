; Kelvora's installer: one user, no administrator rights, into %LOCALAPPDATA%\Programs\Kelvora.
;   makensis -DVERSION=0.1.0 -DSTAGE=<folder of the programs> -DOUTFILE=<setup.exe> -DICON=<.ico> installer.nsi
; Silent installation: Kelvora-0.1.0-setup.exe /S ; silent removal: desinstaller.exe /S
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"

Name "Kelvora ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kelvora"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvora"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "French"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_FRENCH} "ProductName" "Kelvora"
VIAddVersionKey /LANG=${LANG_FRENCH} "FileDescription" "Installation de Kelvora"
VIAddVersionKey /LANG=${LANG_FRENCH} "FileVersion" "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_FRENCH} "ProductVersion" "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_FRENCH} "LegalCopyright" "GPL-3.0-or-later"

; A file type: its name, its description and the program that opens it.
!macro Association EXT TYPE DESCRIPTION
  WriteRegStr HKCU "Software\Classes\.${EXT}" "" "${TYPE}"
  WriteRegStr HKCU "Software\Classes\${TYPE}" "" "${DESCRIPTION}"
  WriteRegStr HKCU "Software\Classes\${TYPE}\DefaultIcon" "" '"$INSTDIR\kelvora.exe",0'
  WriteRegStr HKCU "Software\Classes\${TYPE}\shell\open\command" "" '"$INSTDIR\kelvora.exe" "%1"'
!macroend
!macro RemoveAssociation EXT TYPE
  ReadRegStr $0 HKCU "Software\Classes\.${EXT}" ""
  StrCmp $0 "${TYPE}" 0 +2
    DeleteRegKey HKCU "Software\Classes\.${EXT}"
  DeleteRegKey HKCU "Software\Classes\${TYPE}"
!macroend

Section "Kelvora"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGE}\*.*"
  SetOutPath "$INSTDIR\captures"
  File /nonfatal "${STAGE}\captures\*.png"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\desinstaller.exe"
  CreateShortcut "$SMPROGRAMS\Kelvora.lnk" "$INSTDIR\kelvora.exe"
  !insertmacro Association "kelvora" "Kelvora.Projet" "Projet Kelvora"
  !insertmacro Association "kvmodel" "Kelvora.Modele" "Modèle Kelvora"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kelvora"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Kelvora"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\kelvora.exe",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\desinstaller.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\desinstaller.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; The learners' projects, in their roaming application data, are never removed.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Kelvora.lnk"
  Delete "$INSTDIR\kelvora.exe"
  Delete "$INSTDIR\kelvora-cli.exe"
  Delete "$INSTDIR\kelvora-sandbox.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY.md"
  Delete "$INSTDIR\LISEZMOI.txt"
  Delete "$INSTDIR\captures\*.png"
  RMDir "$INSTDIR\captures"
  Delete "$INSTDIR\desinstaller.exe"
  RMDir "$INSTDIR"
  !insertmacro RemoveAssociation "kelvora" "Kelvora.Projet"
  !insertmacro RemoveAssociation "kvmodel" "Kelvora.Modele"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
