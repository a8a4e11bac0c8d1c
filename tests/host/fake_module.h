// What the host's tests know about the stand-in module in fake_module.cpp.
#ifndef ICV_TESTS_FAKE_MODULE_H
#define ICV_TESTS_FAKE_MODULE_H

#include <icv/icv_flags.h>

// Control request of the stand-in: *arg := handles open in this loaded copy.
#define FAKE_REQ_LIVE_HANDLES 100

#endif
