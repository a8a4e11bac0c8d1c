// The commands that read inputs: converting them (to standard output, one
// file, a directory or each input's own place) and checking them.
#ifndef ICVCONV_CONVERSION_H
#define ICVCONV_CONVERSION_H

#include <string>

#include "options.h"

namespace icvconv {

constexpr int exit_ok = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

void complain(const std::string &message);

int convert_inputs(const options &opts, const std::string &module_dir);

// --check: whether each input is valid in opts.fromcode, and what else it fits.
int check_inputs(const options &opts, const std::string &module_dir);

}  // namespace icvconv

#endif
