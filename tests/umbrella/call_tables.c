/* Every call-table header compiles as C on its own; the two that hold system functions need the
 * Windows headers. */
#include "brenlib/convert/convert_os.h"
#include "brenlib/core/core_os.h"
#include "brenlib/dynlib/dynlib_os.h"
#include "brenlib/fileutil/fileutil_os.h"
#include "brenlib/fmt/locale_os.h"
#include "brenlib/ini/ini_os.h"
#include "brenlib/log/eventlog_os.h"
#include "brenlib/paths/paths_os.h"
#include "brenlib/sync/mutex_os.h"
#include "brenlib/sync/security_os.h"
#include "brenlib/sync/thread_os.h"
#ifdef _WIN32
#include "brenlib/net/net_os.h"
#include "brenlib/os/shutdown_os.h"
#endif

int main(void) {
    return 0;
}
