// What the leak checker ignores in the test programs and in the programs they start.
//
// fontconfig (under the GDI layer's fonts) keeps a few bytes of its configuration parse for the
// life of the process. The leak checker's fast unwinder sees only fontconfig's own frames there,
// so the suppression names the library.
#pragma once

namespace kavo::test {

inline constexpr char kLeakSuppressions[] = "leak:libfontconfig.so\n";

}  // namespace kavo::test
