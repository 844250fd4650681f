/* brenlib: the support library under tqvexa32.dll. One header for all of its services; every
 * operation has C linkage. */
#ifndef BRENLIB_BRENLIB_H
#define BRENLIB_BRENLIB_H

#include "brenlib/convert/blconvert.h"
#include "brenlib/core/blcore.h"
#include "brenlib/dynlib/bldynlib.h"
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fmt/blformat.h"
#include "brenlib/fmt/bllocale.h"
#include "brenlib/ini/blini.h"
#include "brenlib/log/bleventlog.h"
#include "brenlib/log/blserialcall.h"
#include "brenlib/log/blxml.h"
#include "brenlib/net/blnet.h"
#include "brenlib/os/blos.h"
#include "brenlib/paths/blpaths.h"
#include "brenlib/sync/blmd5.h"
#include "brenlib/sync/blmutex.h"
#include "brenlib/sync/blnamed.h"
#include "brenlib/sync/blobjects.h"
#include "brenlib/sync/blsecurity.h"
#include "brenlib/sync/blthread.h"
#include "brenlib/text/bltext.h"
#include "brenlib/tree/bltree.h"

#endif
