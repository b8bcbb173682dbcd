/*
 * Gives the spin button class its run-time type information.
 */
#include <bcg/BCGPSpinButtonCtrl.h>

IMPLEMENT_DYNAMIC(CBCGPSpinButtonCtrl, CSpinButtonCtrl)
