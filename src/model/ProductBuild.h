#pragma once

// Whether this program is a product build: what is configured for release and packaged
// (CMake's VELLOMAR_PRODUCT_BUILD, on unless the build type is Debug). Product builds write
// no developer log lines: no debug log, no request lines or reply bodies.
bool isProductBuild();
