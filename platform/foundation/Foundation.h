#pragma once

#include "platform/foundation/NSArray.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSString.h"
