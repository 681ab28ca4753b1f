#include "ProductBuild.h"

// The definition is given to this file alone, so that switching it rebuilds one file.
bool isProductBuild()
{
#ifdef VELLOMAR_PRODUCT_BUILD
    return true;
#else
    return false;
#endif
}
