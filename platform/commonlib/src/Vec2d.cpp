/*
 * Fails the build if either type's size differs from its packed doubles.
 */
#include <commonlib/Vec2d.h>

#include <type_traits>

static_assert(sizeof(shr::Vec2d) == 2 * sizeof(double) && std::is_standard_layout_v<shr::Vec2d>);
static_assert(sizeof(shr::Box2d) == 4 * sizeof(double));
