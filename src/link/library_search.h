// The search for the interface library by its bare name.
#pragma once

// On Windows, takes the current directory out of the library search, where
// anyone can plant a file of the library's name: naming the application's
// folder as the library directory leaves the application folder, the system
// folders and PATH. (An empty name would do the same on Windows, but Wine
// then keeps the current directory.) Elsewhere the platform's search has no
// such entry, and this does nothing.
void RemoveCurrentDirectoryFromLibrarySearch();
