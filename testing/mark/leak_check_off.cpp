// The programs drawing in real windows end with the renderer's and the icon loaders' threads still about,
// and the sanitizer tree's leak checker, stopping them at exit, crashed now and then after a passing test
// ("Tracer caught signal 11"). This program's memory errors are still caught; its leaks are not looked for.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
