// What the leak checker ignores in the test programs and in the programs they start.
//
// fontconfig (under the GDI layer's fonts) keeps a few bytes of its configuration parse for the
// life of the process, and so does libdbus, which SDL's x11 driver opens, for one buffer. The leak
// checker's fast unwinder sees only the library's own frames there, so each suppression names
// the library.
#pragma once

namespace kavo::test {

inline constexpr char kLeakSuppressions[] = "leak:libfontconfig.so\nleak:libdbus-1.so\n";

}  // namespace kavo::test
