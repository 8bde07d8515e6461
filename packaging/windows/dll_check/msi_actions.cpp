// The custom actions of the MSI package for the vendor's HostPortLib.dll,
// given as the property HOSTPORTDLL:
//   CheckNotRunning    (immediate) refuses any installation, upgrade or
//                      removal while the tool or rx8140kt-diag runs
//   CheckHostPortDll   (immediate) refuses a file that is not the library
//                      for this package's architecture, and USB IDs that
//                      are not 4 hex digits, with the reason; else hands
//                      the file and INSTALLDIR to CopyHostPortDll
//   CopyHostPortDll    (deferred) copies it into the program folder and
//                      notes that the installer put it there
//   RemoveHostPortDll  (deferred, at every removal, after RemoveFiles)
//                      deletes the file the note names and the note once
//                      no program of ours is left beside it (an upgrade's
//                      new product keeps it), then the package's registry
//                      key; a library copied by hand has no note and stays
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <string>

#include "setup_options.h"
#include "vendor_dll_check.h"

namespace {

const char kPackageKey[] = "Software\\RX8140KT-SensorAdjust";
// The note: the full name of the library that the installer copied.
const char kNoteKey[] = "Software\\RX8140KT-SensorAdjust\\HostPortLib";
const char kNoteValue[] = "Installed";
const char kLibraryName[] = "HostPortLib.dll";
const char kProgramName[] = "rx8140kt-sensor-adjust.exe";
// The single-instance lock of the tool and rx8140kt-diag.
const char kLockName[] = "RX-8140KT color sensor adjustment tool";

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

extern "C" __declspec(dllexport) UINT __stdcall CheckNotRunning(MSIHANDLE install) {
  HANDLE lock = OpenMutexA(SYNCHRONIZE, FALSE, kLockName);
  if (lock == nullptr) return ERROR_SUCCESS;
  CloseHandle(lock);
  ReportError(install, "The RX-8140KT color sensor adjustment tool or rx8140kt-diag is running. Close it and "
                       "try again. Nothing was changed.");
  return ERROR_INSTALL_FAILURE;
}

extern "C" __declspec(dllexport) UINT __stdcall CheckHostPortDll(MSIHANDLE install) {
  for (const char* name : {"PRINTER_VENDOR_ID", "PRINTER_PRODUCT_ID"}) {
    const std::string given = Property(install, name);
    if (given.empty()) continue;
    const std::string id = setup_options::UsbId(given);
    if (id.empty()) {
      ReportError(install, std::string("Cannot read the USB ID ") + name + "=" + given +
                               " (4 hex digits, e.g. 04B8 or 0x04B8). Nothing was installed.");
      return ERROR_INSTALL_FAILURE;
    }
    MsiSetPropertyA(install, name, id.c_str());
  }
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
  // Through a new name: a copy that fails leaves the file there as it was,
  // and the installation is rolled back.
  const std::string part = to + ".new";
  if (!CopyFileA(from.c_str(), part.c_str(), FALSE) ||
      !MoveFileExA(part.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = GetLastError();
    DeleteFileA(part.c_str());
    ReportError(install, "Cannot copy " + from + " to " + to + " (error " + std::to_string(error) + ").");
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
    std::string folder = copied;
    folder.erase(folder.find_last_of('\\') == std::string::npos ? 0 : folder.find_last_of('\\') + 1);
    // A program of ours still there: another installation (the upgrade's
    // new product) keeps the library, and the note.
    if (GetFileAttributesA((folder + kProgramName).c_str()) != INVALID_FILE_ATTRIBUTES) return ERROR_SUCCESS;
    DeleteFileA(copied);
    // RemoveFiles has run: the folders go once they are empty.
    for (const char* sub : {"screenshots\\linux", "screenshots\\windows", "screenshots", ""}) {
      RemoveDirectoryA((folder + sub).c_str());
    }
  }
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kNoteKey);
  // The package's key, which Windows Installer leaves once its values are gone.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kPackageKey);
  return ERROR_SUCCESS;
}
