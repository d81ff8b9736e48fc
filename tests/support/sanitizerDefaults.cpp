// Linked into every program of the sanitizer build (the show, tools, tests): the sanitizer
// options that build always wants, so no environment has to carry them.
#include <cstddef>

extern "C" {

const char *__asan_default_options(void) { return "detect_leaks=1:abort_on_error=0"; }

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
