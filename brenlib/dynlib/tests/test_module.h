// The module the dynamic-library tests load: a real DLL on Windows, a fake module natively.
#ifndef BRENLIB_DYNLIB_TESTS_TEST_MODULE_H
#define BRENLIB_DYNLIB_TESTS_TEST_MODULE_H

#include <string>

namespace dyntest {

// The path to load it by; it exports TQVBASDriverVersion and TQVBASHostInfo, not TQVRBQ2Command.
std::string ModulePath();
// Whether the loader holds it now.
bool Loaded();

} // namespace dyntest

#endif
