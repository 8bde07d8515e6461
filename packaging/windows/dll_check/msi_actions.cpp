// The custom actions of the MSI package:
//   CheckNotRunning    (immediate) refuses any installation, upgrade or
//                      removal while the tool or rx8140kt-diag runs
//   CheckInstallDir    (immediate) refuses an installation over one made by
//                      the setup program, and an INSTALLDIR that is neither
//                      empty nor the folder of the installed package; sets
//                      ARPINSTALLLOCATION
//   CheckHostPortDll   (immediate) refuses a file given as HOSTPORTDLL that
//                      is not the library for this package's architecture,
//                      and USB IDs that are not 4 hex digits or not both
//                      given, with the reason; else hands the file and INSTALLDIR to
//                      CopyHostPortDll
//   CopyHostPortDll    (deferred) copies it into the program folder and
//                      notes that the installer put it there
//   PrepareUpgrade     (immediate, in an upgrade, just before the old
//                      product is removed) marks the note with this product
//   EndUpgrade         (deferred, after the old product's removal) clears
//                      the mark; EndUpgradeRollback the same if the
//                      installation fails
//   PrepareRemoval     (immediate, at every removal) hands RemoveHostPortDll
//                      the product that this removal is part of the upgrade
//                      to, if any: UPGRADINGPRODUCTCODE, or the mark (Wine's
//                      msiexec removes the old product without
//                      UPGRADINGPRODUCTCODE)
//   RemoveHostPortDll  (deferred, at every removal, after RemoveFiles)
//                      deletes the file the note names and the note once
//                      no program of ours is left beside it, then the
//                      printer's USB IDs and the package's registry key. A
//                      removal that is part of an upgrade keeps all of them
//                      for the new product. A library copied by hand has no
//                      note and stays.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <string>

#include "setup_options.h"
#include "win32_text.h"

namespace {

using win32_text::Utf8;
using win32_text::Wide;

const wchar_t kPackageKey[] = L"Software\\RX8140KT-SensorAdjust";
// Written by the package's components: the folder it installed into.
const wchar_t kInstallDirValue[] = L"InstallDir";
// The note: the full name of the library that the installer copied.
const wchar_t kNoteKey[] = L"Software\\RX8140KT-SensorAdjust\\HostPortLib";
const wchar_t kNoteValue[] = L"Installed";
// The mark: the product whose upgrade is removing the installed one.
const wchar_t kUpgradeValue[] = L"Upgrade";
// The printer's USB IDs for the tool.
const wchar_t kSettingsKey[] = L"SOFTWARE\\RX8140KT";
const wchar_t kLibraryName[] = L"HostPortLib.dll";
const wchar_t kProgramName[] = L"rx8140kt-sensor-adjust.exe";
// The single-instance lock of the tool and rx8140kt-diag.
const wchar_t kLockName[] = L"RX-8140KT color sensor adjustment tool";
// The setup program's entry for this architecture, and that of earlier
// setup programs (one for both).
#ifdef _WIN64
const wchar_t kSetupKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\RX8140KT-SensorAdjust-win64";
const char kBits[] = "64-bit";
#else
const wchar_t kSetupKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\RX8140KT-SensorAdjust-win32";
const char kBits[] = "32-bit";
#endif
const wchar_t kOldSetupKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\RX8140KT-SensorAdjust";
// The setup program's list of the files it installed.
const wchar_t kSetupList[] = L"installed-files.txt";

std::wstring Property(MSIHANDLE install, const wchar_t* name) {
  DWORD size = 0;
  wchar_t empty[1] = L"";
  if (MsiGetPropertyW(install, name, empty, &size) != ERROR_MORE_DATA) return {};
  std::wstring value(size + 1, L'\0');
  size += 1;
  if (MsiGetPropertyW(install, name, &value[0], &size) != ERROR_SUCCESS) return {};
  value.resize(size);
  return value;
}

// A folder as Windows Installer resolved it (ending in a backslash).
std::wstring TargetPath(MSIHANDLE install, const wchar_t* folder) {
  DWORD size = 0;
  wchar_t empty[1] = L"";
  if (MsiGetTargetPathW(install, folder, empty, &size) != ERROR_MORE_DATA) return {};
  std::wstring value(size + 1, L'\0');
  size += 1;
  if (MsiGetTargetPathW(install, folder, &value[0], &size) != ERROR_SUCCESS) return {};
  value.resize(size);
  return value;
}

void Message(MSIHANDLE install, INSTALLMESSAGE kind, const std::string& text) {
  MSIHANDLE record = MsiCreateRecord(1);
  // The text goes in a field of its own: a template would take the
  // brackets of a path for properties.
  MsiRecordSetStringW(record, 0, L"[1]");
  MsiRecordSetStringW(record, 1, Wide(text).c_str());
  MsiProcessMessage(install, kind, record);
  MsiCloseHandle(record);
}

// An error box (shown unless the installation is silent) and a log line.
void ReportError(MSIHANDLE install, const std::string& text) {
  Message(install, static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR), text);
}

void Log(MSIHANDLE install, const std::string& text) { Message(install, INSTALLMESSAGE_INFO, text); }

std::wstring WithBackslash(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

// The full, case-folded form of a folder, for comparing two names of it.
std::wstring FolderKey(const std::wstring& folder) {
  std::wstring key = WithBackslash(win32_text::FullPath(folder));
  CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
  return key;
}

bool ReadString(const wchar_t* key, const wchar_t* name, std::wstring* value) {
  DWORD size = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) {
    return false;
  }
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, &text[0], &size) != ERROR_SUCCESS) {
    return false;
  }
  text.resize(size / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  *value = text;
  return true;
}

bool KeyExists(const wchar_t* key) {
  HKEY handle;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// True when the folder is missing, empty, or holds only the vendor's
// library (put there ahead of the installation).
bool EmptyForUs(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((WithBackslash(folder) + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return true;
  bool empty = true;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (CompareStringOrdinal(name.c_str(), -1, kLibraryName, -1, TRUE) == CSTR_EQUAL) continue;
    empty = false;
  } while (empty && FindNextFileW(search, &found));
  FindClose(search);
  return empty;
}

void ClearMark() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kNoteKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, kUpgradeValue);
  RegCloseKey(key);
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall CheckNotRunning(MSIHANDLE install) {
  HANDLE lock = OpenMutexW(SYNCHRONIZE, FALSE, kLockName);
  if (lock == nullptr) return ERROR_SUCCESS;
  CloseHandle(lock);
  ReportError(install, "The RX-8140KT color sensor adjustment tool or rx8140kt-diag is running. Close it and "
                       "try again. Nothing was changed.");
  return ERROR_INSTALL_FAILURE;
}

extern "C" __declspec(dllexport) UINT __stdcall CheckInstallDir(MSIHANDLE install) {
  for (const wchar_t* key : {kSetupKey, kOldSetupKey}) {
    if (!KeyExists(key)) continue;
    std::wstring where;
    ReadString(key, L"InstallLocation", &where);
    ReportError(install, std::string("The ") + kBits + " RX-8140KT color sensor adjustment tool is installed by its " +
                             "setup program in " + Utf8(where) + ". Uninstall it first (\"" +
                             Utf8(WithBackslash(where)) + "uninstall.exe\" /S), then install this package. " +
                             "Nothing was installed.");
    return ERROR_INSTALL_FAILURE;
  }
  const std::wstring folder = TargetPath(install, L"INSTALLDIR");
  if (folder.empty()) {
    ReportError(install, "The installer cannot resolve INSTALLDIR. Nothing was installed.");
    return ERROR_INSTALL_FAILURE;
  }
  std::wstring installed;
  const bool ours = ReadString(kPackageKey, kInstallDirValue, &installed) && FolderKey(installed) == FolderKey(folder);
  if (!ours && FileExists(WithBackslash(folder) + kSetupList)) {
    ReportError(install, "The folder " + Utf8(folder) + " holds an installation by the setup program " +
                             "(installed-files.txt). Uninstall it first, or choose an empty folder. Nothing was installed.");
    return ERROR_INSTALL_FAILURE;
  }
  if (!ours && !EmptyForUs(folder)) {
    ReportError(install, "The folder " + Utf8(folder) + " is not empty and holds no installation of this package. " +
                             "Choose an empty folder (INSTALLDIR). Nothing was installed.");
    return ERROR_INSTALL_FAILURE;
  }
  return MsiSetPropertyW(install, L"ARPINSTALLLOCATION", folder.c_str()) == ERROR_SUCCESS ? ERROR_SUCCESS
                                                                                          : ERROR_INSTALL_FAILURE;
}

extern "C" __declspec(dllexport) UINT __stdcall CheckHostPortDll(MSIHANDLE install) {
  for (const wchar_t* name : {L"PRINTER_VENDOR_ID", L"PRINTER_PRODUCT_ID"}) {
    const std::string given = Utf8(Property(install, name));
    if (given.empty()) continue;
    const std::string id = setup_options::UsbId(given);
    if (id.empty()) {
      ReportError(install, "Cannot read the USB ID " + Utf8(name) + "=" + given +
                               " (4 hex digits, e.g. 1A2B or 0x1A2B). Nothing was installed.");
      return ERROR_INSTALL_FAILURE;
    }
    MsiSetPropertyW(install, name, Wide(id).c_str());
  }
  // The tool takes the two IDs only together.
  if (Property(install, L"PRINTER_VENDOR_ID").empty() != Property(install, L"PRINTER_PRODUCT_ID").empty()) {
    ReportError(install, "PRINTER_VENDOR_ID and PRINTER_PRODUCT_ID go together: give both, or neither. "
                         "Nothing was installed.");
    return ERROR_INSTALL_FAILURE;
  }
  const std::wstring path = Property(install, L"HOSTPORTDLL");
  if (path.empty()) return ERROR_SUCCESS;
  const std::string reason = win32_text::CheckLibraryFile(path);
  if (!reason.empty()) {
    ReportError(install, reason + " Nothing was installed.");
    return ERROR_INSTALL_FAILURE;
  }
  const std::wstring data = path + L"\n" + TargetPath(install, L"INSTALLDIR");
  return MsiSetPropertyW(install, L"CopyHostPortDll", data.c_str()) == ERROR_SUCCESS ? ERROR_SUCCESS
                                                                                     : ERROR_INSTALL_FAILURE;
}

extern "C" __declspec(dllexport) UINT __stdcall CopyHostPortDll(MSIHANDLE install) {
  const std::wstring data = Property(install, L"CustomActionData");
  const std::size_t cut = data.find(L'\n');
  if (cut == std::wstring::npos) {
    ReportError(install, "HostPortLib.dll: the installer lost the file's name.");
    return ERROR_INSTALL_FAILURE;
  }
  const std::wstring from = data.substr(0, cut), to = WithBackslash(data.substr(cut + 1)) + kLibraryName;
  // Through a new name: a copy that fails leaves the file there as it was,
  // and the installation is rolled back.
  const std::wstring part = to + L".new";
  if (!CopyFileW(from.c_str(), part.c_str(), FALSE) ||
      !MoveFileExW(part.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = GetLastError();
    DeleteFileW(part.c_str());
    ReportError(install, "Cannot copy " + Utf8(from) + " to " + Utf8(to) + " (error " + std::to_string(error) + ").");
    return ERROR_INSTALL_FAILURE;
  }
  HKEY key;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kNoteKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(key, kNoteValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(to.c_str()),
                            static_cast<DWORD>((to.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  if (status != ERROR_SUCCESS) {
    // Without the note the uninstaller would keep the copy as the user's.
    DeleteFileW(to.c_str());
    ReportError(install, "Cannot note the copy of " + Utf8(to) + " (error " + std::to_string(status) + ").");
    return ERROR_INSTALL_FAILURE;
  }
  return ERROR_SUCCESS;
}

// Only where the installed product copied the library. A mark that
// cannot be written leaves UPGRADINGPRODUCTCODE to tell the removal.
extern "C" __declspec(dllexport) UINT __stdcall PrepareUpgrade(MSIHANDLE install) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kNoteKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return ERROR_SUCCESS;
  const std::wstring self = Property(install, L"ProductCode");
  RegSetValueExW(key, kUpgradeValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(self.c_str()),
                 static_cast<DWORD>((self.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall EndUpgrade(MSIHANDLE) {
  ClearMark();
  return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall PrepareRemoval(MSIHANDLE install) {
  std::wstring upgrading = Property(install, L"UPGRADINGPRODUCTCODE");
  std::wstring marked;
  if (upgrading.empty() && ReadString(kNoteKey, kUpgradeValue, &marked) &&
      CompareStringOrdinal(marked.c_str(), -1, Property(install, L"ProductCode").c_str(), -1, TRUE) != CSTR_EQUAL) {
    upgrading = marked;
  }
  if (!upgrading.empty()) Log(install, "PrepareRemoval: this removal is part of the upgrade to " + Utf8(upgrading));
  return MsiSetPropertyW(install, L"RemoveHostPortDll", upgrading.c_str()) == ERROR_SUCCESS ? ERROR_SUCCESS
                                                                                           : ERROR_INSTALL_FAILURE;
}

extern "C" __declspec(dllexport) UINT __stdcall RemoveHostPortDll(MSIHANDLE install) {
  const std::wstring upgrading = Property(install, L"CustomActionData");
  if (!upgrading.empty()) {
    Log(install, "RemoveHostPortDll: removed for the upgrade to " + Utf8(upgrading) +
                     "; the library the installer copied, its note and the USB IDs stay for that product.");
    ClearMark();
    return ERROR_SUCCESS;
  }
  std::wstring copied;
  if (ReadString(kNoteKey, kNoteValue, &copied)) {
    const std::size_t cut = copied.find_last_of(L'\\');
    const std::wstring folder = cut == std::wstring::npos ? std::wstring() : copied.substr(0, cut + 1);
    // A program of ours still there: another installation keeps the
    // library, and the note.
    if (FileExists(folder + kProgramName)) return ERROR_SUCCESS;
    DeleteFileW(copied.c_str());
    // RemoveFiles has run: the folders go once they are empty.
    for (const wchar_t* sub : {L"screenshots\\linux", L"screenshots\\windows", L"screenshots", L""}) {
      RemoveDirectoryW((folder + sub).c_str());
    }
  }
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kNoteKey);
  // The package's key, which Windows Installer leaves once its values are
  // gone, and the IDs (kept through upgrades that did not give them again).
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kPackageKey);
  HKEY settings;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &settings) == ERROR_SUCCESS) {
    RegDeleteValueW(settings, L"PrinterVendorId");
    RegDeleteValueW(settings, L"PrinterProductId");
    DWORD subkeys = 1, values = 1;
    RegQueryInfoKeyW(settings, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(settings);
    if (subkeys == 0 && values == 0) RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSettingsKey);
  }
  return ERROR_SUCCESS;
}
