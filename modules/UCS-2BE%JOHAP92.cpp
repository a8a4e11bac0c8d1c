// Pairing unit of the module UCS-2BE@JOHAP92: the one place that names the
// pair of encodings. Its reverse Johab table is the generated one (the
// reverse-table layer); its fused converter takes the characters that need
// no policy.
#include "pairing_unit.h"
#include "ucs2be_johap92/fused.h"

ICV_PAIRING_UNIT_OPENS(ucs2be_desc, johap92_desc, ucs2be_johap92)
