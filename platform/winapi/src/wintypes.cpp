/*
 * Stops the build if a basic type's size differs from Windows.
 */
#include <winapi/wintypes.h>

static_assert(sizeof(POINT) == 8 && sizeof(RECT) == 16 && sizeof(SIZE) == 8);
static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(WCHAR) == 2);
