/* The interface in one table: the module groups with their entry points, and the exported
 * operations with their routing. The slot enums, the names the binding resolves, the routing of
 * every operation, the module-definition files of tqvexa32.dll and of the test and reference
 * modules, the export check's count and the dispatch tests' lists (the fixture's functions, the
 * test module's entries) all come from here (the build reads the X(...) lines of the lists
 * below, so keep one entry a line). C as well as C++: the test modules include it. */
#ifndef APILIBRARY_TQVEXA_INTERFACE_TABLE_H
#define APILIBRARY_TQVEXA_INTERFACE_TABLE_H

/* The module groups, in the context's order: X(group, module file, list of its entry points). */
#define TQVEXA_MODULE_GROUPS(X)                                                                    \
    X(Base, "tqvbas32.dll", TQVEXA_BASE_ENTRIES)                                                   \
    X(Rbq, "tqvrbq32.dll", TQVEXA_RBQ_ENTRIES)                                                     \
    X(Ipm, "tqvipm32.dll", TQVEXA_IPM_ENTRIES)                                                     \
    X(Wxl, "tqvwxl32.dll", TQVEXA_WXL_ENTRIES)

/* Each group's entry points in slot order: X(entry point, place in the resolution order, which
 * is also the order of unbinding). */
#define TQVEXA_BASE_ENTRIES(X)                                                                     \
    X(TQVBASDriverVersion, 0)                                                                      \
    X(TQVBASBIOSVersion, 1)                                                                        \
    X(TQVBASHostInfo, 2)                                                                           \
    X(TQVBASHostInfoEx, 3)                                                                         \
    X(TQVBASHostTagControl, 5)                                                                     \
    X(TQVBASSMBIOSCommand, 4)                                                                      \
    X(TQVBASOSShutdown, 6)

#define TQVEXA_RBQ_ENTRIES(X)                                                                      \
    X(TQVRBQLogEvent, 1)                                                                           \
    X(TQVRBQDriverHeartBeatInterval, 4)                                                            \
    X(TQVRBQ2Command, 0)                                                                           \
    X(TQVRBQHostControl, 2)                                                                        \
    X(TQVRBQHostWatchDogControl, 3)

#define TQVEXA_IPM_ENTRIES(X)                                                                      \
    X(TQVIPMCommand, 0)                                                                            \
    X(TQVIPMHostTagControl, 5)                                                                     \
    X(TQVIPMLogEvent, 1)                                                                           \
    X(TQVIPMBIOSVersion, 2)                                                                        \
    X(TQVIPMDriverHeartBeatInterval, 7)                                                            \
    X(TQVIPMHostControl, 4)                                                                        \
    X(TQVIPMHostWatchDogControl, 6)                                                                \
    X(TQVIPMSMICCommand, 3)

#define TQVEXA_WXL_ENTRIES(X)                                                                      \
    X(TQVWXLDriverHeartBeatInterval, 6)                                                            \
    X(TQVWXLHostControl, 4)                                                                        \
    X(TQVWXLHostWatchDogControl, 5)                                                                \
    X(TQVWXL3Command, 0)                                                                           \
    X(TQVWXL4Command, 1)                                                                           \
    X(TQVWXL5Command, 2)                                                                           \
    X(TQVWXL6Command, 3)

/* The exported operations in the order of the module-definition file:
 * X(operation, route, WXL slot, RBQ slot, IPM slot, base slot). Routes:
 *   Own       the frame answers itself (ZYROpen, ZYRClose, ZYRAPIVersion)
 *   Base      the base slot, on every family
 *   IpmFirst  on IPM machines the IPM slot, and the base slot unless it answered 1
 *   Family    the slot of the detected family; 0 where the family has none
 *   Rbq4Info  built by the library from the base slot's SMBIOS command
 *   LogEvent  as Family, with the record translated for the base slot on WXL machines
 *   Unlocked  as Family, the module called after the dispatch lock is given back
 *   Refused   always 0
 * None marks a slot the route does not use. */
#define TQVEXA_EXPORTS(X)                                                                          \
    X(ZYROpen, Own, None, None, None, None)                                                        \
    X(ZYRClose, Own, None, None, None, None)                                                       \
    X(ZYRAPIVersion, Own, None, None, None, None)                                                  \
    X(ZYRDriverVersion, Base, None, None, None, TQVBASDriverVersion)                               \
    X(ZYRBIOSVersion, IpmFirst, None, None, TQVIPMBIOSVersion, TQVBASBIOSVersion)                  \
    X(ZYRHostInfo, Base, None, None, None, TQVBASHostInfo)                                         \
    X(ZYRHostInfoEx, Base, None, None, None, TQVBASHostInfoEx)                                     \
    X(ZYRRBQ4InfoEx, Rbq4Info, None, None, None, TQVBASSMBIOSCommand)                              \
    X(ZYRHostTagControl, IpmFirst, None, None, TQVIPMHostTagControl, TQVBASHostTagControl)         \
    X(ZYRSMBIOSCommand, Base, None, None, None, TQVBASSMBIOSCommand)                               \
    X(ZYROSShutdown, Base, None, None, None, TQVBASOSShutdown)                                     \
    X(ZYRLogEvent, LogEvent, None, TQVRBQLogEvent, TQVIPMLogEvent, TQVBASSMBIOSCommand)            \
    X(ZYRDriverHeartBeatInterval, Family, TQVWXLDriverHeartBeatInterval,                           \
      TQVRBQDriverHeartBeatInterval, TQVIPMDriverHeartBeatInterval, None)                          \
    X(ZYRHostControl, Family, TQVWXLHostControl, TQVRBQHostControl, TQVIPMHostControl, None)       \
    X(ZYRHostWatchDogControl, Family, TQVWXLHostWatchDogControl, TQVRBQHostWatchDogControl,        \
      TQVIPMHostWatchDogControl, None)                                                             \
    X(ZYRRBQ2Command, Unlocked, None, TQVRBQ2Command, None, None)                                  \
    X(ZYRWXL3Command, Family, TQVWXL3Command, None, None, None)                                    \
    X(ZYRWXL4Command, Family, TQVWXL4Command, None, None, None)                                    \
    X(ZYRWXL5Command, Family, TQVWXL5Command, None, None, None)                                    \
    X(ZYRWXL6Command, Family, TQVWXL6Command, None, None, None)                                    \
    X(ZYRSMICCommand, Family, None, None, TQVIPMSMICCommand, None)                                 \
    X(ZYRIPMICommand, Family, None, None, TQVIPMCommand, None)                                     \
    X(ZYRNRQCommand, Refused, None, None, None, None)

#endif
