// The tool's commands over the support library's user-facing services (install paths, logs, INI
// files, device names): they need no management interface and run without opening it.
#ifndef TOOLS_SUPPORT_COMMANDS_H
#define TOOLS_SUPPORT_COMMANDS_H

#include "tools/commands.h"

namespace tqvtool {

// The command of that name, or null.
const Command* FindSupportCommand(const char* name);
// One overview line per command.
void PrintSupportCommands(const TextSink& sink);
// Starts the support library, runs the command, shuts the library down; the exit code.
int RunSupportCommand(Session& s, const Command& command, int argc, char** argv);

int RunPaths(Session& s, int argc, char** argv);
int RunEventLog(Session& s, int argc, char** argv);
int RunIni(Session& s, int argc, char** argv);
int RunDevices(Session& s, int argc, char** argv);

// Support-library text for a file name given on the command line (UTF-8): the full path in the
// ANSI code page; false when it has no such form or is too long.
bool SupportPath(const char* argument, char* path, size_t size);
// "name": text in the ANSI code page (the support library's paths), as UTF-8.
void AnsiMember(JsonWriter& w, const char* name, const char* text);
// "BLS_NOT_FOUND (256)" for a message.
const char* StatusText(BLStatus status, char* buffer, size_t size);

} // namespace tqvtool

#endif
