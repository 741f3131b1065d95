// Mesa's OpenGL driver is loaded by the EGL library with dlopen and keeps its dispatch state in
// dynamic thread-local storage. The leak checker's walk over dynamic TLS blocks (through its
// interception of __tls_get_addr) reads a stale block of it at exit and crashes the check of a
// whole program that drew with OpenGL; static TLS and every thread's stack are still scanned.
// Weak, so that a program can give its own options.

extern "C" __attribute__((weak)) const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
