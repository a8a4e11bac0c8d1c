// Pairing unit of the module UTF-8@JOHAP92: the one place that names the
// pair of encodings. Its reverse Johab table is the generated one, the same
// as UCS-2BE@JOHAP92's; its fused converter takes the characters that need
// no policy.
#include "pairing_unit.h"
#include "utf8_johap92/fused.h"

ICV_PAIRING_UNIT_OPENS(utf8_desc, johap92_desc, utf8_johap92)
