// Names from the command line and the file system as they appear in messages.
#ifndef ICVCONV_SHOWN_NAME_H
#define ICVCONV_SHOWN_NAME_H

#include <string>
#include <string_view>

namespace icvconv {

// name with every byte a terminal could take as a control written as \xHH:
// C0 controls, DEL, UTF-8-encoded C1 controls and bytes that are not part
// of well-formed UTF-8. Other text, Hangul included, stays as it is.
std::string shown_name(std::string_view name);

}  // namespace icvconv

#endif
