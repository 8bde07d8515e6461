// Where the interface library is loaded from, and which files the load may
// have tried.
#pragma once

#include "platform/platform.h"

#include <string>
#include <vector>

// Loads the interface library. On Windows a bare file name is taken from the
// application's folder only, by its full path, so that neither PATH nor the
// current directory can supply it; its own dependencies come from the
// application folder and the system folder (LOAD_LIBRARY_SEARCH_*) where the
// system has that search, else by the standard search. Elsewhere the
// platform's search for the name.
HMODULE LoadInterfaceLibrary(LPCSTR fileName);

// The loader's own message for the last LoadInterfaceLibrary that failed,
// after the file's name: the system's text of its error code on Windows, the
// dynamic loader's message elsewhere.
std::string LastLoaderMessage();

// The existing files that loading `fileName` may have tried, in the loader's
// order: on Windows the one in the application folder; elsewhere, for a bare
// name, the file of that name in each folder of the loader's search path
// (LD_LIBRARY_PATH, the program's run path, the system folders), and a name
// with a folder as it stands.
std::vector<std::string> LibraryCandidates(LPCSTR fileName);

// On Windows, takes the current directory out of the search for every other
// library the process loads (and for the interface library's dependencies
// where the system lacks LOAD_LIBRARY_SEARCH_*): naming the application's
// folder as the library directory leaves the application folder, the system
// folders and PATH. (An empty name would do the same on Windows, but Wine
// then keeps the current directory.) Elsewhere the platform's search has no
// such entry, and this does nothing.
void RemoveCurrentDirectoryFromLibrarySearch();
