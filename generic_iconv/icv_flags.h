/* Flag bits of a conversion handle and the control requests of _icv_iconvctl.
 * Plain C so that hosts written in C can include it. */
#ifndef ICV_FLAGS_H
#define ICV_FLAGS_H

#define ICV_STR_SKIP_NUL 0x0001u
#define ICV_ILLEGAL_REPLACE 0x0002u
#define ICV_ILLEGAL_DISCARD 0x0100u
#define ICV_ILLEGAL_REPLACE_HEX 0x0200u
#define ICV_ILLEGAL_RESTORE_HEX 0x0400u
#define ICV_NON_ID_DISCARD 0x0800u
#define ICV_NON_ID_REPLACE_HEX 0x1000u
#define ICV_NON_ID_RESTORE_HEX 0x2000u
#define ICV_NON_ID_TRANSLITERATE 0x4000u

#define ICV_REQ_GET_FLAGS 1
#define ICV_REQ_GET_DISCARD 2
#define ICV_REQ_GET_TRANSLITERATE 3
#define ICV_REQ_SET_FLAGS 4
#define ICV_REQ_SET_DISCARD 5
#define ICV_REQ_SET_TRANSLITERATE 6
#define ICV_REQ_IS_TRIVIAL 7

#endif
