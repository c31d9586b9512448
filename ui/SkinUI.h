// Everything a program needs to show a skinned window: the engine's types, controls, paint
// manager, dialog builder and window base.
#pragma once
#include "core/CoreTypes.h"
#include "PaintManager.h"
#include "render/RenderEngine.h"
#include "controls/Control.h"
#include "controls/Container.h"
#include "controls/VerticalLayout.h"
#include "controls/Label.h"
#include "controls/Progress.h"
#include "controls/ScrollBar.h"
#include "controls/Slider.h"
#include "controls/GifAnim.h"
#include "controls/Shadow.h"
#include "DialogBuilder.h"
#include "WindowBase.h"
