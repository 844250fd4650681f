/* brenlib: the support library under tqvexa32.dll. One header for all of its services; every
 * operation has C linkage. */
#ifndef BRENLIB_BRENLIB_H
#define BRENLIB_BRENLIB_H

#include "brenlib/core/blcore.h"
#include "brenlib/dynlib/bldynlib.h"
#include "brenlib/sync/blmutex.h"
#include "brenlib/sync/blnamed.h"
#include "brenlib/sync/blsecurity.h"

#endif
