// Names from users and the file system as they appear in messages, of the
// host library and of icvconv alike.
#ifndef ICV_HOST_SHOWN_NAME_H
#define ICV_HOST_SHOWN_NAME_H

#include <string>
#include <string_view>

namespace icv_host {

// name with every byte a terminal could take as a control written as \xHH:
// C0 controls, DEL, UTF-8-encoded C1 controls and bytes that are not part
// of well-formed UTF-8. Other text, Hangul included, stays as it is.
std::string shown_name(std::string_view name);

}  // namespace icv_host

#endif
