; The installer of XRechnung for Windows (NSIS 3, built on Linux by scripts/make-windows-setup.sh).
;
; Per user and without administrator rights: into %LOCALAPPDATA%\Programs\XRechnung unless the user or /D=<folder>
; chooses another folder; a Start menu entry, "Öffnen mit" for .xml and .pdf (OpenWithProgids only: the default
; program of a type stays as it is) and an entry in "Apps & Features". An installation over an earlier one first
; lets that version's uninstaller remove its own files, so that no file of an older version stays behind; what
; the user made (the settings below Kalmora's database folder, UserMode.INI, the mail accounts) lies outside these
; files and stays. The uninstaller removes exactly the files, links and keys listed here and in the generated file
; lists, and a folder only when it is empty. /S installs and uninstalls without questions.
;
; Defined on the command line: XR_VERSION (the project version), XR_FILE_VERSION (its four-part form),
; XR_OUTFILE, XR_ICON, XR_FILES (the File commands of the package's files) and XR_UNFILES (their Delete and RMDir
; commands).

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Integration.nsh

!ifndef XR_VERSION | XR_FILE_VERSION | XR_OUTFILE | XR_ICON | XR_FILES | XR_UNFILES
    !error "XR_VERSION, XR_FILE_VERSION, XR_OUTFILE, XR_ICON, XR_FILES and XR_UNFILES must be defined"
!endif

; What the Start menu entry "XRechnung-Betrachter" starts: the program in the installation folder with the
; argument that opens the viewer of received e-invoices without a file. "Öffnen mit" starts the same program
; with the file's name ("%1"), which opens that file in the viewer.
!define VIEWER_PROGRAM "xrechnung.exe"
!define VIEWER_ARGUMENTS "--viewer"
!define OPEN_ARGUMENTS '"%1"'

!define PRODUCT "XRechnung"
!define PUBLISHER "XRechnung"
!define START_MENU_ENTRY "XRechnung-Betrachter"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\XRechnung"
; The file type (ProgID) under which "Öffnen mit" of .xml and .pdf offers the program.
!define PROGID "XRechnung.Rechnung"
!define CLASSES "Software\Classes"
; The window class of a running editor (every editor offers a hidden window of it).
!define EDITOR_WINDOW_CLASS "TAttachmentsFrm"

Name "${PRODUCT}"
Caption "${PRODUCT} ${XR_VERSION} einrichten"
UninstallCaption "${PRODUCT} entfernen"
BrandingText "${PRODUCT} ${XR_VERSION}"
OutFile "${XR_OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\XRechnung"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${XR_FILE_VERSION}"
VIFileVersion "${XR_FILE_VERSION}"
VIAddVersionKey /LANG=1031 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1031 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1031 "FileDescription" "${PRODUCT} ${XR_VERSION} einrichten"
VIAddVersionKey /LANG=1031 "FileVersion" "${XR_FILE_VERSION}"
VIAddVersionKey /LANG=1031 "ProductVersion" "${XR_FILE_VERSION}"
VIAddVersionKey /LANG=1031 "OriginalFilename" "xrechnung-${XR_VERSION}-setup.exe"
VIAddVersionKey /LANG=1031 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${XR_ICON}"
!define MUI_UNICON "${XR_ICON}"
!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "Dieser Assistent richtet ${PRODUCT} ${XR_VERSION} für Ihr Benutzerkonto ein; \
    Administratorrechte sind nicht nötig.$\r$\n$\r$\nEine schon eingerichtete Version wird ersetzt. \
    Ihre Einstellungen, die Daten Ihrer Aufträge und Ihre E-Mail-Konten bleiben erhalten.$\r$\n$\r$\n\
    Klicken Sie auf Weiter, um fortzufahren."
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\LIESMICH.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "LIESMICH.txt anzeigen"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

LangString EditorRunning ${LANG_GERMAN} "${PRODUCT} ist noch geöffnet.$\r$\n$\r$\nBitte schließen Sie alle Fenster \
    von ${PRODUCT} und versuchen Sie es dann erneut."
LangString EditorStillRunning ${LANG_GERMAN} "${PRODUCT} ist noch geöffnet: Vorgang abgebrochen."
LangString OldVersion ${LANG_GERMAN} "Die bisherige Version wird ersetzt..."
LangString OldVersionFailed ${LANG_GERMAN} "Die bisherige Version in $0 ließ sich nicht entfernen \
    (Rückgabewert $1)."
LangString OpenWithType ${LANG_GERMAN} "XRechnung-Datei"

; Waits until no editor is open: asks the user to close it (Retry) or gives up (Cancel, and always under /S).
!macro CLOSE_EDITOR prefix
Function ${prefix}closeEditor
    retry:
    FindWindow $0 "${EDITOR_WINDOW_CLASS}"
    StrCmp $0 0 0 +2
    Return
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(EditorRunning)" /SD IDCANCEL IDRETRY retry
    DetailPrint "$(EditorStillRunning)"
    SetErrorLevel 3
    Abort "$(EditorStillRunning)"
FunctionEnd
!macroend
!insertmacro CLOSE_EDITOR ""
!insertmacro CLOSE_EDITOR "un."

; Offers the program in "Öffnen mit" of the file type EXTENSION (a value in OpenWithProgids; the type's default
; program is not touched).
!macro OFFER_FOR extension
    WriteRegNone HKCU "${CLASSES}\${extension}\OpenWithProgids" "${PROGID}"
    WriteRegStr HKCU "${CLASSES}\Applications\${VIEWER_PROGRAM}\SupportedTypes" "${extension}" ""
!macroend

; Takes the program out of "Öffnen mit" of EXTENSION: our value, then the keys that are left empty by it.
!macro WITHDRAW_FROM extension
    DeleteRegValue HKCU "${CLASSES}\${extension}\OpenWithProgids" "${PROGID}"
    DeleteRegKey /ifempty /ifnovalues HKCU "${CLASSES}\${extension}\OpenWithProgids"
    DeleteRegKey /ifempty /ifnovalues HKCU "${CLASSES}\${extension}"
!macroend

Section "${PRODUCT}" SectionProgram
    SectionIn RO
    Call closeEditor

    ; An installed version (here or in another folder) first removes its own files and keys with its own
    ; uninstaller, in place (_?=), so that it does not copy itself away and return before it has finished.
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\${UNINSTALLER}"
        DetailPrint "$(OldVersion)"
        ClearErrors
        ExecWait '"$0\${UNINSTALLER}" /S _?=$0' $1
        ${If} ${Errors}
        ${OrIf} $1 != 0
            MessageBox MB_OK|MB_ICONSTOP "$(OldVersionFailed)" /SD IDOK
            SetErrorLevel 4
            Abort "$(OldVersionFailed)"
        ${EndIf}
        Delete "$0\${UNINSTALLER}"
        RMDir "$0"
    ${EndIf}

    SetOutPath "$INSTDIR"
    !include "${XR_FILES}"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    ; The Start menu entry (the user's own Start menu).
    SetOutPath "$INSTDIR"
    CreateShortCut "$SMPROGRAMS\${START_MENU_ENTRY}.lnk" "$INSTDIR\${VIEWER_PROGRAM}" "${VIEWER_ARGUMENTS}" \
        "$INSTDIR\xrechnung.exe" 0 SW_SHOWNORMAL "" "${PRODUCT}: XRechnung-Dateien ansehen"

    ; "Öffnen mit" for .xml and .pdf.
    WriteRegStr HKCU "${CLASSES}\${PROGID}" "" "$(OpenWithType)"
    WriteRegStr HKCU "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\xrechnung.exe,0"
    WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open\command" "" \
        '"$INSTDIR\${VIEWER_PROGRAM}" ${OPEN_ARGUMENTS}'
    WriteRegStr HKCU "${CLASSES}\Applications\${VIEWER_PROGRAM}" "FriendlyAppName" "${START_MENU_ENTRY}"
    WriteRegStr HKCU "${CLASSES}\Applications\${VIEWER_PROGRAM}\shell\open\command" "" \
        '"$INSTDIR\${VIEWER_PROGRAM}" ${OPEN_ARGUMENTS}'
    !insertmacro OFFER_FOR ".xml"
    !insertmacro OFFER_FOR ".pdf"
    ${NotifyShell_AssocChanged}

    ; "Apps & Features".
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${XR_VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\xrechnung.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    Call un.closeEditor

    !include "${XR_UNFILES}"
    Delete "$INSTDIR\${UNINSTALLER}"
    ; Only when empty: a file that the user put there (a UserMode.INI) keeps the folder.
    RMDir "$INSTDIR"

    Delete "$SMPROGRAMS\${START_MENU_ENTRY}.lnk"

    !insertmacro WITHDRAW_FROM ".xml"
    !insertmacro WITHDRAW_FROM ".pdf"
    DeleteRegKey HKCU "${CLASSES}\${PROGID}"
    DeleteRegKey HKCU "${CLASSES}\Applications\${VIEWER_PROGRAM}"
    ${NotifyShell_AssocChanged}

    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
