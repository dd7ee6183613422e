// Run-time defaults of every program built with AddressSanitizer; the
// environment's ASAN_OPTIONS still adds to and overrides them.
//
// intercept_tls_get_addr=0: GCC 12's sanitizer runtime takes a thread's
// dynamic TLS block for an old glibc layout whenever the block happens to
// start 16 bytes into a page, and reads a made-up range from it. The leak
// check at exit then crashes in its thread tracer ("Tracer caught signal
// 11") after a test has passed, at random. Without the interceptor the
// leak check still scans every thread's stack and static TLS.
extern "C" const char *__asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
