// The page units of the option tree's length spinners: 1 inches, 2 centimetres.
#pragma once

namespace vtpi {

void SetPageUnits(int units);
int GetPageUnits();

}  // namespace vtpi
