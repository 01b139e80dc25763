// fontconfig (under the GDI layer's fonts) keeps a few bytes of its configuration parse for the
// life of the process; the leak checker sees only fontconfig's own frames there.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
