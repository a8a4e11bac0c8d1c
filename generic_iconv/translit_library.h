// The optional transliteration library of a handle: looked for and loaded
// when the handle first has a character to transliterate, once per handle,
// and closed with the handle.
//
// Where it is looked for, in this order:
//   1. <directory of the module file>/64/quillstep.so.1, the library that
//      the same build or install put beside the module;
//   2. TRANSLIT_LIBRARY_PATH, the fixed path the module was built with.
// The first file there that loads and exports `transliterate` is taken.
//
// The handle's two library fields say how far it got: both null, not looked
// yet; the library's handle and its function once loaded; and, after a look
// that found nothing, a marker in translit_handle that is no library (so the
// handle never looks again) with transliterate_fn null.
#ifndef TRANSLIT_LIBRARY_H
#define TRANSLIT_LIBRARY_H

#include "generic_iconv.h"

// Where the library beside a module file is, relative to its directory.
constexpr char TRANSLIT_LIBRARY_BESIDE_MODULE[] = "64/quillstep.so.1";

// Looks for the library and loads it; errno is left as it was.
void load_translit_library(conv_state *st);

// Closes the library the handle loaded, if any; the fields stay as they are.
void close_translit_library(conv_state *st);

// The handle's transliteration function, null when there is no library;
// the first call of a handle looks for it.
inline transliterate_fn_t transliteration_of(conv_state *st) {
    if (st->transliterate_fn == nullptr && st->translit_handle == nullptr)
        load_translit_library(st);
    return st->transliterate_fn;
}

#endif
