// A harmless library the tests preload into a signed caller. With
// QUILLFEN_PRELOAD_HIDES set it renames its own LD_PRELOAD entry in the process's
// environment block, as code that wants to pass unseen would.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern char** environ;

__attribute__((constructor)) static void hide(void) {
    if (getenv("QUILLFEN_PRELOAD_HIDES") == NULL) return;
    for (char** entry = environ; *entry != NULL; ++entry) {
        if (strncmp(*entry, "LD_PRELOAD=", 11) == 0) memcpy(*entry, "XX", 2);
    }
}
