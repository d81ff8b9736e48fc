/* Test-only preload: keeps every shared library mapped until exit, so that leak reports
   from driver code unloaded at exit still resolve to names instead of "unknown module". */
int dlclose(void *handle) { (void)handle; return 0; }
