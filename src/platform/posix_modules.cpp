// Module loading outside Windows: the dynamic loader.
#include "platform/platform.h"

#include <dlfcn.h>

HMODULE LoadLibraryA(LPCSTR fileName) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // RTLD_NOW resolves undefined symbols here, so a library that lacks some fails to load instead
    // of failing at a later call; RTLD_LOCAL keeps its symbols from libraries loaded afterwards.
    void* module = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
    }
    return module;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (module == nullptr || name == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* symbol = ::dlsym(module, name);
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // dlclose returns 0 on success, the reverse of BOOL; it drops one reference, so other loads
    // keep the module.
    return ::dlclose(module) == 0 ? TRUE : FALSE;
}
