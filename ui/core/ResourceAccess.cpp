/*
 * Keeps one process-wide resource access pointer, which it neither owns nor frees.
 */
#include "ResourceAccess.h"

namespace SkinUI {

namespace {
IResourceAccessUI* g_resourceAccess = nullptr;
}

void SetResourceAccess(IResourceAccessUI* access) { g_resourceAccess = access; }

IResourceAccessUI* GetResourceAccess() { return g_resourceAccess; }

}  // namespace SkinUI
