/* A library with a thread-local block of its own, loaded with dlopen by the sanitizer-exit test:
   its first use from a thread makes the C library allocate the thread's block with malloc. */
__thread char tlsModuleBlock[24];

char *tlsModuleBlockAddress(void) { return tlsModuleBlock; }
