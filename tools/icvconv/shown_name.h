// Names in icvconv's messages: shown as the host library shows them.
#ifndef ICVCONV_SHOWN_NAME_H
#define ICVCONV_SHOWN_NAME_H

#include "../../host/src/shown_name.h"

namespace icvconv {
using icv_host::shown_name;
}  // namespace icvconv

#endif
