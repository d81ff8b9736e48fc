// Linked into every program of the sanitizer build (the show, tools, tests): the sanitizer
// options that build always wants, so no environment has to carry them.
#include <cstddef>

extern "C" {

// Not intercepting __tls_get_addr: the runtime's record of each thread-local block of a library
// loaded at run time guesses at a C library header before the block, and a block that malloc
// placed 16 bytes past a page boundary is then recorded from the allocator's own chunk header:
// the leak check at exit reads that range and dies ("LeakSanitizer has encountered a fatal
// error") after a clean run, now and then, as heap layouts fall. The blocks are malloc's, reached
// through the C library's own pointers from each thread's static block, so nothing goes unseen.
const char *__asan_default_options(void) { return "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"; }

// Leaks that libdbus, libSDL2 and the GL driver keep for the process's lifetime.
const char *__lsan_default_options(void) { return "suppressions=" VANDREL_LSAN_SUPPRESSIONS ":print_suppressions=0"; }

const char *__ubsan_default_options(void) { return "halt_on_error=1:print_stacktrace=1"; }

// Keeps every shared library mapped until exit, so that leak reports from driver code that is
// unloaded at exit still resolve to names instead of "unknown module". Exported from the
// program so that it stands in for the C library's own for every caller.
int dlclose(void *handle)
{
    (void)handle;
    return 0;
}
}
