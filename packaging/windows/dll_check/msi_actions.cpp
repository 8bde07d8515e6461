// The custom actions of the MSI package for the vendor's HostPortLib.dll,
// given as the property HOSTPORTDLL:
//   CheckHostPortDll   (immediate) refuses a file that is not the library
//                      for this package's architecture, with its reason;
//                      else hands the file and INSTALLDIR to CopyHostPortDll
//   CopyHostPortDll    (deferred) copies it into the program folder and
//                      notes that the installer put it there
//   RemoveHostPortDll  (deferred, on uninstall but not on an upgrade)
//                      deletes the file the note names, the note and the
//                      package's registry key; a library copied by hand
//                      has no note and stays
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <string>

#include "vendor_dll_check.h"

namespace {

const char kPackageKey[] = "Software\\RX8140KT-SensorAdjust";
// The note: the full name of the library that the installer copied.
const char kNoteKey[] = "Software\\RX8140KT-SensorAdjust\\HostPortLib";
const char kNoteValue[] = "Installed";
const char kLibraryName[] = "HostPortLib.dll";

std::string Property(MSIHANDLE install, const char* name) {
  DWORD size = 0;
  char empty[1] = "";
  if (MsiGetPropertyA(install, name, empty, &size) != ERROR_MORE_DATA) return {};
  std::string value(size + 1, '\0');
  size += 1;
  if (MsiGetPropertyA(install, name, &value[0], &size) != ERROR_SUCCESS) return {};
  value.resize(size);
  return value;
}

// An error box (shown unless the installation is silent) and a log line.
void ReportError(MSIHANDLE install, const std::string& text) {
  MSIHANDLE record = MsiCreateRecord(1);
  // The text goes in a field of its own: a template would take the
  // brackets of a path for properties.
  MsiRecordSetStringA(record, 0, "[1]");
  MsiRecordSetStringA(record, 1, text.c_str());
  MsiProcessMessage(install, static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR), record);
  MsiCloseHandle(record);
}

std::string InFolder(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder + kLibraryName;
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall CheckHostPortDll(MSIHANDLE install) {
  const std::string path = Property(install, "HOSTPORTDLL");
  if (path.empty()) return ERROR_SUCCESS;
  const std::string reason = vendor_dll::CheckFile(path, vendor_dll::OwnMachine());
  if (!reason.empty()) {
    ReportError(install, reason + " Nothing was installed.");
    return ERROR_INSTALL_FAILURE;
  }
  const std::string data = path + "\n" + Property(install, "INSTALLDIR");
  return MsiSetPropertyA(install, "CopyHostPortDll", data.c_str()) == ERROR_SUCCESS ? ERROR_SUCCESS
                                                                                     : ERROR_INSTALL_FAILURE;
}

extern "C" __declspec(dllexport) UINT __stdcall CopyHostPortDll(MSIHANDLE install) {
  const std::string data = Property(install, "CustomActionData");
  const std::size_t cut = data.find('\n');
  if (cut == std::string::npos) {
    ReportError(install, "HostPortLib.dll: the installer lost the file's name.");
    return ERROR_INSTALL_FAILURE;
  }
  const std::string from = data.substr(0, cut), to = InFolder(data.substr(cut + 1));
  if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) {
    ReportError(install, "Cannot copy " + from + " to " + to + " (error " + std::to_string(GetLastError()) + ").");
    return ERROR_INSTALL_FAILURE;
  }
  HKEY key;
  LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kNoteKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExA(key, kNoteValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(to.c_str()),
                            static_cast<DWORD>(to.size() + 1));
    RegCloseKey(key);
  }
  if (status != ERROR_SUCCESS) {
    // Without the note the uninstaller would keep the copy as the user's.
    DeleteFileA(to.c_str());
    ReportError(install, "Cannot note the copy of " + to + " (error " + std::to_string(status) + ").");
    return ERROR_INSTALL_FAILURE;
  }
  return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall RemoveHostPortDll(MSIHANDLE) {
  char copied[MAX_PATH + 1] = "";
  DWORD size = sizeof copied - 1;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, kNoteKey, kNoteValue, RRF_RT_REG_SZ, nullptr, copied, &size) ==
      ERROR_SUCCESS) {
    DeleteFileA(copied);
  }
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kNoteKey);
  // The package's key, which Windows Installer leaves once its values are gone.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kPackageKey);
  return ERROR_SUCCESS;
}
