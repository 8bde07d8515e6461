/* An LD_AUDIT module for the tests of a missing interface library: the
 * loader looks for libHostPortLib.so.1 only where LD_LIBRARY_PATH (or a
 * run path) says, never in its cache or the system folders, so that an
 * installed package cannot stand in for the library a test leaves out. */
#define _GNU_SOURCE
#include <link.h>
#include <stdint.h>
#include <string.h>

static const char kLibrary[] = "libHostPortLib.so.1";

unsigned int la_version(unsigned int version) {
    return version < LAV_CURRENT ? version : LAV_CURRENT;
}

char* la_objsearch(const char* name, uintptr_t* cookie, unsigned int flag) {
    (void)cookie;
    const char* slash = strrchr(name, '/');
    const char* base = slash != NULL ? slash + 1 : name;
    if (strcmp(base, kLibrary) == 0 && (flag == LA_SER_CONFIG || flag == LA_SER_DEFAULT)) {
        return NULL;
    }
    return (char*)name;
}
