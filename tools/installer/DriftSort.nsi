; DriftSort-setup.exe: the program, its tools and data files into a folder the
; station's user can write (the program writes its database beside itself),
; and a shortcut in the user's Startup folder so that it runs at logon.
; makensis -DSTAGE=<folder of ./x install-windows> -DOUTFILE=<setup.exe>
; The program is 64-bit; so is its installer, which also runs where only 64-bit programs do.
Target amd64-unicode
Name "DriftSort"
OutFile "${OUTFILE}"
InstallDir "C:\DriftSort"
RequestExecutionLevel user
SetCompressor /SOLID lzma

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "DriftSort"
  SetOutPath "$INSTDIR"
  File "${STAGE}\DriftSort.exe"
  File "${STAGE}\driftsort-*.exe"
  File "${STAGE}\NewTest_N.SPJ"
  File "${STAGE}\DDatak.mdb"
  ; Settings and readings a station already has are kept.
  SetOverwrite off
  File "${STAGE}\installation.ini"
  File "${STAGE}\abc.ini"
  File "${STAGE}\DData.mdb"
  SetOverwrite on
  CreateShortCut "$SMSTARTUP\DriftSort.lnk" "$INSTDIR\DriftSort.exe" "" "$INSTDIR\DriftSort.exe" 0
  WriteUninstaller "$INSTDIR\uninstall.exe"
SectionEnd

Section "Uninstall"
  Delete "$SMSTARTUP\DriftSort.lnk"
  Delete "$INSTDIR\DriftSort.exe"
  Delete "$INSTDIR\driftsort-*.exe"
  Delete "$INSTDIR\uninstall.exe"
  ; The readings and settings stay: they are the station's.
SectionEnd
