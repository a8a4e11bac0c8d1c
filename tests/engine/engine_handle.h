// A handle opened straight through the engine with any pair of descriptors,
// and conversion helpers that report what a call did as the caller sees it.
#pragma once

#include <cstdlib>

#include "generic_iconv/engine_internal.h"
#include "tests/support/byte_text.h"

namespace enginetest {

struct handle_setup {
    uint32_t flags = 0;
    int from_wchar = 0;
    int to_wchar = 0;
    int via_iconvstr = 0;
    int comp_expand = 0;
    const comp_item *comp_items = nullptr;
    size_t comp_item_count = 0;
    inc_to_inc_fn_t inc_to_inc = nullptr;
};

class engine_handle {
public:
    engine_handle(const encoding_desc *from, const encoding_desc *to,
                  const handle_setup &setup = {})
        : st_(static_cast<conv_state *>(calloc(1, sizeof(conv_state)))) {
        st_->from_enc = from;
        st_->to_enc = to;
        st_->flags = setup.flags;
        st_->from_wchar = setup.from_wchar;
        st_->to_wchar = setup.to_wchar;
        st_->via_iconvstr = setup.via_iconvstr;
        st_->comp_expand = setup.comp_expand;
        st_->comp_items = setup.comp_items;
        st_->comp_item_count = setup.comp_item_count;
        st_->inc_to_inc_fn = setup.inc_to_inc;
        opened_ = _generic_iconv_open(st_);
    }
    engine_handle(const engine_handle &) = delete;
    engine_handle &operator=(const engine_handle &) = delete;
    ~engine_handle() {
        _generic_iconv_close(st_);
        free(st_);
    }

    conv_state *operator->() const { return st_; }
    conv_state *get() const { return st_; }
    bool opened() const { return opened_ != 0; }

    // One conversion call with the input and that much output room.
    call_result convert(const bytes &input, size_t room) const {
        return icvtest::call_with_input(engine_call{st_}, input, room);
    }

    // A call without input, with that much output room.
    call_result reset(size_t room) const {
        return icvtest::call_without_input(engine_call{st_}, room);
    }

    // A call without input and without an output buffer.
    size_t reset_without_output() const {
        return _generic_iconv(st_, nullptr, nullptr, nullptr, nullptr);
    }

private:
    // The engine's call on this handle, in the shape icvtest's calls take.
    struct engine_call {
        conv_state *st;
        size_t operator()(char **in, size_t *inleft, char **out, size_t *outleft) const {
            return _generic_iconv(st, in, inleft, out, outleft);
        }
    };

    conv_state *st_;
    int opened_ = 0;
};

}  // namespace enginetest
