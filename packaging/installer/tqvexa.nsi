; The tqvexa installer: the SDK install tree into Program Files for all users, the product's
; registry values, the event-log source, and an uninstaller that keeps the user data.
;   makensis -DVERSION=5.93 -DFILES=files.nsh -DUNFILES=unfiles.nsh -DOUTFILE=setup.exe tqvexa.nsi
; Both the installer and the uninstaller take /S (silent). The uninstaller keeps the logs, INI
; files and the emulated controller's state unless it is given /PURGE (or asked and told so).
Unicode true
!macro RequireDefine name
    !ifndef ${name}
        !error "-D${name}=... is required"
    !endif
!macroend
!insertmacro RequireDefine VERSION
!insertmacro RequireDefine FILES
!insertmacro RequireDefine UNFILES
!insertmacro RequireDefine OUTFILE

!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define COMPANY "Tavrin Computer Corporation"
!define SUITE_KEY "SOFTWARE\${COMPANY}"
; The library's install-path table reads these: the product "vexa" and the log root, the
; product "Sondarium", whose install path holds the log and ini folders.
!define PRODUCT_KEY "${SUITE_KEY}\TavrinVEXA"
!define LOGROOT_KEY "${SUITE_KEY}\Tavrin YOLT"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\tqvexa"
!define EVENT_SOURCE_KEY "SYSTEM\CurrentControlSet\Services\EventLog\Application\tqvexa"
; Everything the library and the tool write: log\, ini\ and the controller's state file.
!define DATA_DIR "$APPDATA\tqvexa"

Name "tqvexa ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Tavrin\tqvexa"
InstallDirRegKey HKLM "${PRODUCT_KEY}" "InstallPath"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0.0"
VIFileVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1033 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1033 "FileDescription" "tqvexa ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "tqvexa"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COMPANY}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!macro RequireAdministrator
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "Admin"
        MessageBox MB_ICONSTOP "tqvexa is installed for all users: run this as an administrator." /SD IDOK
        SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
        Quit
    ${EndIf}
!macroend

Function .onInit
    SetShellVarContext all
    !insertmacro RequireAdministrator
FunctionEnd

Function un.onInit
    SetShellVarContext all
    !insertmacro RequireAdministrator
FunctionEnd

; An earlier installation: its own uninstaller removes its files and keys and keeps the user data.
Function RemovePreviousVersion
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == ""
    ${OrIfNot} ${FileExists} "$0\uninstall.exe"
        Return
    ${EndIf}
    DetailPrint "Removing the installed version from $0"
    ExecWait '"$0\uninstall.exe" /S _?=$0' $1
    ${If} $1 != 0
        Abort "The installed version could not be removed (exit code $1)."
    ${EndIf}
    ; Run in place (_?=), the uninstaller cannot remove itself.
    Delete "$0\uninstall.exe"
    RMDir "$0"
FunctionEnd

Section "tqvexa"
    SectionIn RO
    Call RemovePreviousVersion

    !include "${FILES}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; The folders keep the access rights they inherit from ProgramData: administrators and
    ; services write; other users read, and cannot change what a service reads.
    CreateDirectory "${DATA_DIR}\log"
    CreateDirectory "${DATA_DIR}\ini"

    WriteRegStr HKLM "${PRODUCT_KEY}" "InstallPath" "$INSTDIR"
    WriteRegStr HKLM "${PRODUCT_KEY}" "DataPath" "${DATA_DIR}"
    WriteRegStr HKLM "${PRODUCT_KEY}" "Version" "${VERSION}"
    ; The log root belongs to the suite: set it only where no other product has, and remember that
    ; this installation did, so that its uninstaller removes only what it wrote.
    ReadRegStr $0 HKLM "${LOGROOT_KEY}" "InstallPath"
    ReadRegStr $1 HKLM "${LOGROOT_KEY}" "NvInstallPath"
    ${If} $0 == ""
    ${AndIf} $1 == ""
        WriteRegStr HKLM "${LOGROOT_KEY}" "InstallPath" "${DATA_DIR}"
        WriteRegDWORD HKLM "${PRODUCT_KEY}" "OwnsLogRoot" 1
    ${EndIf}

    WriteRegExpandStr HKLM "${EVENT_SOURCE_KEY}" "EventMessageFile" "$INSTDIR\bin\tqvmsg32.dll"
    WriteRegExpandStr HKLM "${EVENT_SOURCE_KEY}" "CategoryMessageFile" "$INSTDIR\bin\tqvcat32.dll"
    WriteRegDWORD HKLM "${EVENT_SOURCE_KEY}" "CategoryCount" 6
    ; Error, warning, information, audit success and audit failure.
    WriteRegDWORD HKLM "${EVENT_SOURCE_KEY}" "TypesSupported" 0x1F

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "tqvexa"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\tqvexa.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    !include "${UNFILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    ; The vendor folder of the default place, when nothing else is in it; never the parent of a
    ; folder the administrator chose.
    RMDir "$PROGRAMFILES\Tavrin"

    DeleteRegKey HKLM "${EVENT_SOURCE_KEY}"
    ReadRegDWORD $0 HKLM "${PRODUCT_KEY}" "OwnsLogRoot"
    ${If} $0 == 1
        DeleteRegValue HKLM "${LOGROOT_KEY}" "InstallPath"
        DeleteRegKey /ifempty HKLM "${LOGROOT_KEY}"
    ${EndIf}
    DeleteRegKey HKLM "${PRODUCT_KEY}"
    DeleteRegKey /ifempty HKLM "${SUITE_KEY}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"

    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/PURGE" $1
    ${If} ${Errors}
        MessageBox MB_YESNO|MB_DEFBUTTON2 "Also remove the logs, the INI files and the emulated controller's state in ${DATA_DIR}?" /SD IDNO IDYES purge
        ; Kept: only folders left empty go.
        RMDir "${DATA_DIR}\log"
        RMDir "${DATA_DIR}\ini"
        RMDir "${DATA_DIR}"
        Return
    ${EndIf}
purge:
    RMDir /r "${DATA_DIR}"
SectionEnd
