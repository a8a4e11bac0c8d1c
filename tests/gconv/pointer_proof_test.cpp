// The adapter's gconv_init, called as the C library calls it, on steps made
// here: it accepts its own entries however consistently they are mangled and
// refuses a step whose pointers it cannot account for or whose names are not
// its own.
#include <dlfcn.h>
#include <gconv.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Loads the adapter's shared library and looks up its three entries. Members are initialised in
// the order they are declared, so library has to stay first: the dlsym calls use its handle. Each
// test asserts that library is not null before it calls an entry, and the destructor unloads it,
// so no entry may be called after that.
struct adapter {
    void *library = dlopen(ICV_GCONV_ADAPTER_PATH, RTLD_NOW | RTLD_LOCAL);
    __gconv_fct fct = reinterpret_cast<__gconv_fct>(dlsym(library, "gconv"));
    __gconv_init_fct init = reinterpret_cast<__gconv_init_fct>(dlsym(library, "gconv_init"));
    __gconv_end_fct end = reinterpret_cast<__gconv_end_fct>(dlsym(library, "gconv_end"));
    ~adapter() {
        if (library != nullptr) dlclose(library);
    }
};

// Takes bits from 0 to 63. Zero is handled apart because shifting a 64-bit value by 64 is
// undefined. For example 0x8000000000000001 rotated by 1 is 3.
uintptr_t rotate_left(uintptr_t v, unsigned bits) {
    return bits == 0 ? v : (v << bits) | (v >> (64 - bits));
}

// XORs with the guard first and rotates afterwards. Guard 0 with rotation 0 gives the plain
// pointer back. With one guard and one rotation for two pointers, the XOR of the mangled values no
// longer depends on the guard, only on the two addresses and the rotation.
template <typename Fn>
Fn mangle(Fn fn, uintptr_t guard, unsigned rotation) {
    return reinterpret_cast<Fn>(rotate_left(reinterpret_cast<uintptr_t>(fn) ^ guard, rotation));
}

// A step filled in by hand, with its three pointers mangled alike. The names point into the
// object's own arrays, so a copy would still refer to the original. The handle is merely a
// non-null address, not a real loaded object.
struct fake_step {
    char from[16] = "JOHAP92//";
    char to[16] = "INTERNAL";
    __gconv_step step{};
    explicit fake_step(const adapter &a, uintptr_t guard, unsigned rotation) {
        step.__shlib_handle = reinterpret_cast<__gconv_loaded_object *>(&step);
        step.__from_name = from;
        step.__to_name = to;
        step.__fct = mangle(a.fct, guard, rotation);
        step.__init_fct = mangle(a.init, guard, rotation);
        step.__end_fct = mangle(a.end, guard, rotation);
    }
};

TEST(PointerProof, AcceptsItsOwnEntriesMangledAsTheCLibraryDoes) {
    adapter a;
    ASSERT_NE(a.library, nullptr) << dlerror();
    // x86-64: XOR with the guard, then a rotation by 17; other rotations and a
    // plain store (guard 0, no rotation) are accounted for the same way.
    for (unsigned rotation : {17u, 0u, 9u}) {
        fake_step s(a, rotation == 0 ? 0 : 0x5a5aa5a5deadbeefu, rotation);
        ASSERT_EQ(a.init(&s.step), __GCONV_OK) << "rotation " << rotation;
        EXPECT_EQ(s.step.__min_needed_from, 1);
        EXPECT_EQ(s.step.__max_needed_from, 2);
        EXPECT_EQ(s.step.__max_needed_to, 4);
        EXPECT_NE(s.step.__data, nullptr);
        // An accepted step is ended while the library is still loaded; the refused steps in the
        // tests below get no end call.
        a.end(&s.step);
    }
}

// Each step it offers, with the bytes a character takes on either side.
TEST(PointerProof, AcceptsEachOfItsStepsWithItsCharacterSizes) {
    adapter a;
    ASSERT_NE(a.library, nullptr) << dlerror();
    const struct {
        const char *from, *to;
        int min_from, max_from, min_to, max_to;
    } steps[] = {{"JOHAP92//", "INTERNAL", 1, 2, 4, 4},
                 {"JOHAP92//", "UNICODEBIG//", 1, 2, 2, 2},
                 {"JOHAP92//", "ISO-10646/UTF8/", 1, 2, 1, 3},
                 {"INTERNAL", "JOHAP92//", 4, 4, 1, 2}};
    for (const auto &expected : steps) {
        fake_step s(a, 0x77, 17);
        // The name fields are plain char pointers, hence the casts; string literals must not be
        // written through them.
        s.step.__from_name = const_cast<char *>(expected.from);
        s.step.__to_name = const_cast<char *>(expected.to);
        ASSERT_EQ(a.init(&s.step), __GCONV_OK) << expected.from << " -> " << expected.to;
        EXPECT_EQ(s.step.__min_needed_from, expected.min_from) << expected.to;
        EXPECT_EQ(s.step.__max_needed_from, expected.max_from) << expected.to;
        EXPECT_EQ(s.step.__min_needed_to, expected.min_to) << expected.to;
        EXPECT_EQ(s.step.__max_needed_to, expected.max_to) << expected.to;
        a.end(&s.step);
    }
}

TEST(PointerProof, RefusesPointersItCannotAccountFor) {
    adapter a;
    ASSERT_NE(a.library, nullptr) << dlerror();
    fake_step one_differs(a, 0x1234, 17);
    // Only the end entry gets another guard, so no single guard explains all three pointers.
    one_differs.step.__end_fct = mangle(a.end, 0x4321, 17);
    EXPECT_EQ(a.init(&one_differs.step), __GCONV_NOCONV);

    fake_step not_its_own(a, 0x1234, 17);
    not_its_own.step.__fct = mangle(a.fct, 0x1234, 17);
    not_its_own.step.__init_fct = mangle(a.init, 0x1234, 17);
    // Guard and rotation agree here, but the address is 16 bytes past the real end entry.
    not_its_own.step.__end_fct =
        mangle(a.init == nullptr
                   ? a.end
                   : reinterpret_cast<__gconv_end_fct>(reinterpret_cast<uintptr_t>(a.end) + 16),
               0x1234, 17);
    EXPECT_EQ(a.init(&not_its_own.step), __GCONV_NOCONV);
}

TEST(PointerProof, RefusesConversionsThatAreNotItsOwn) {
    adapter a;
    ASSERT_NE(a.library, nullptr) << dlerror();
    // UTF-8// is refused as a target although ISO-10646/UTF8/ is accepted above: the exact step
    // name counts.
    const char *pairs[][2] = {{"JOHAB//", "INTERNAL"},
                              {"JOHAP92//", "UTF-8//"},
                              {"INTERNAL", "UNICODEBIG//"},
                              // These come through INTERNAL, where //TRANSLIT reaches.
                              {"UNICODEBIG//", "JOHAP92//"},
                              {"ISO-10646/UTF8/", "JOHAP92//"}};
    for (auto &pair : pairs) {
        // The pointers are mangled consistently, which leaves the names as the reason for refusal.
        fake_step s(a, 0x77, 17);
        s.step.__from_name = const_cast<char *>(pair[0]);
        s.step.__to_name = const_cast<char *>(pair[1]);
        EXPECT_EQ(a.init(&s.step), __GCONV_NOCONV) << pair[0] << " -> " << pair[1];
    }
}

}  // namespace
