// fontconfig loses a few bytes while it parses its configuration files, once per process. The
// leak checker's fast unwinder sees only fontconfig's own frames there, so the suppression names
// the library.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
