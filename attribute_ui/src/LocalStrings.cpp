// The library's message texts and stock line-style names.
#include "LocalUtil.h"

namespace {

// Filling the table is a side effect of initialising this constant while statics are set up, so
// the strings need no explicit start-up call. The texts are formats, and their placeholders must
// match the arguments in count, type and order: 17842 takes two doubles, the minimum and then the
// maximum, as RangeError passes them, and 17872 takes an int. In 2024 the doubled percent signs
// print as 0% and 100%.
const bool g_registered = plvc::RegisterLibraryStrings({
    {2022, u"Bad format in line %ld of file %s"},
    {2023, u"Line %ld is out of order"},
    {2024, u"Missing 0%% or 100%% anchor"},
    {2227, u"Line %u in file '%s' is out of order"},
    {5015, u"Unable to find %s"},
    {17830, u"Out of global memory"},
    {17831, u"Unable to open %s"},
    {17832, u"Unable to read %s"},
    {17833, u"Unable to write %s"},
    {17834, u"Unable to find %s"},
    {17835, u"File is corrupted"},
    {17836, u"Internal error"},
    {17837, u"Invalid numeric value"},
    {17838, u"Value must be > %g"},
    {17839, u"Value must be >= %g"},
    {17840, u"Value must be < %g"},
    {17841, u"Value must be <= %g"},
    {17842, u"Value must be > %g and < %g"},
    {17843, u"Value must be > %g and <= %g"},
    {17844, u"Value must be >= %g and < %g"},
    {17845, u"Value must be >= %g and <= %g"},
    {17846, u"Unable to create GDC"},
    {17847, u"Unable to load %s"},
    {17848, u"Unable to initialize %s"},
    {17849, u"Incompatible version of %s"},
    {17870, u"Replace existing %s?"},
    {17871, u"Section too big in %s"},
    {17872, u"Bad symbol index passed in (index=%i)."},
    {17876, u"Solid"},
    {17877, u"Internal Dash"},
    {17878, u"Internal Dot"},
    {17879, u"Internal Dash-Dot"},
    {17880, u"Internal Dash-Dot-Dot"},
    {17881, u"Invisible"},
});

}  // namespace
