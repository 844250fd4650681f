// The tool's commands. Each takes the arguments after its name and returns the exit code.
#ifndef TOOLS_COMMANDS_H
#define TOOLS_COMMANDS_H

#include "tools/session.h"

namespace tqvtool {

struct Command {
    const char* name;
    const char* synopsis; // one line for the overview
    const char* help;     // the command's --help text
    int (*run)(Session& session, int argc, char** argv);
    // run returns after checking the arguments when the session says checkOnly.
    bool checksArguments;
};

int RunInfo(Session& s, int argc, char** argv);
int RunSmbios(Session& s, int argc, char** argv);
int RunIpmi(Session& s, int argc, char** argv);
int RunWatchdog(Session& s, int argc, char** argv);
int RunSel(Session& s, int argc, char** argv);
int RunLogEvent(Session& s, int argc, char** argv);
int RunFirmwareLog(Session& s, int argc, char** argv);
int RunChassis(Session& s, int argc, char** argv);
int RunHeartBeat(Session& s, int argc, char** argv);
int RunAssetTag(Session& s, int argc, char** argv);

} // namespace tqvtool

#endif
