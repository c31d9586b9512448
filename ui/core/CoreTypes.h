// Everything the UI engine's lower layer offers: value types, events and interfaces, markup.
#pragma once
#include "UIString.h"
#include "UIArrays.h"
#include "StringPtrMap.h"
#include "StringOrId.h"
#include "UIRect.h"
#include "WaitCursor.h"
#include "UIEvents.h"
#include "ResourceAccess.h"
#include "Markup.h"
