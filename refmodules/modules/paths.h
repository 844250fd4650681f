// Paths of the machine description, its table file and its state file.
#ifndef REFMODULES_MODULES_PATHS_H
#define REFMODULES_MODULES_PATHS_H

#include <cstddef>

namespace tqvemu {

// The full path of a file named by an environment variable; false when it is unset or empty.
bool PathFromEnvironment(const wchar_t* variable, wchar_t* out, size_t chars);
// path followed by suffix; false when that does not fit.
bool PathWithSuffix(const wchar_t* path, const wchar_t* suffix, wchar_t* out, size_t chars);
// A UTF-8 path from a description: kept when absolute, else taken relative to the directory
// of the description file.
bool PathBeside(const wchar_t* description, const char* utf8Path, wchar_t* out, size_t chars);
// The default machine's state file, "%ProgramData%\tqvexa\default-machine.state".
bool DefaultStatePath(wchar_t* out, size_t chars);
// UTF-8 form of a path for messages.
void PathText(const wchar_t* path, char* out, size_t size);

} // namespace tqvemu

#endif
