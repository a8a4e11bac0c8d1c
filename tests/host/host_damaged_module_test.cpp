// Damaged module files: each one is refused with a message saying what is
// wrong with it, and none of them is handed to the loader, where a segment
// missing from the file is a SIGBUS.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <icv/icv_host.hpp>

#include "host_test_support.h"

namespace {

using hosttest::scratch_module_dir;
using bytes = std::vector<char>;
using elf_header = ElfW(Ehdr);
using program_header = ElfW(Phdr);

// Throws when the file cannot be opened, so that a test does not go on with an empty module.
bytes read_file(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    return bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is flushed and closed when the statement ends, before a
// test opens it as a module.
void write_file(const std::string &path, const bytes &content) {
    std::ofstream(path, std::ios::binary).write(content.data(), std::streamsize(content.size()));
}

// Copies the header out instead of casting, since a char buffer promises no alignment for it. The
// file must hold at least a whole ELF header.
elf_header header_of(const bytes &file) {
    elf_header h;
    std::memcpy(&h, file.data(), sizeof h);
    return h;
}

void set_header(bytes &file, const elf_header &h) { std::memcpy(file.data(), &h, sizeof h); }

enum class which { first, every };

// Applies change to the first or every program header of the given type.
void change_segment(bytes &file, unsigned type, const std::function<void(program_header &)> &change,
                    which segments = which::first) {
    // The table is found through the header's own offset and count, so those must still be intact
    // when this is called.
    const elf_header h = header_of(file);
    bool found = false;
    for (size_t i = 0; i < h.e_phnum; ++i) {
        char *at = file.data() + h.e_phoff + i * sizeof(program_header);
        program_header p;
        std::memcpy(&p, at, sizeof p);
        if (p.p_type != type) continue;
        change(p);
        std::memcpy(at, &p, sizeof p);
        found = true;
        if (segments == which::first) break;
    }
    // Without this, a case whose segment type is absent would leave the file undamaged and test
    // something else.
    if (!found) throw std::runtime_error("no such segment");
}

// The result of one open. The errno value is kept here because later library calls may overwrite
// it.
struct opened {
    icv_host_conv *cv;
    icv_host_error err;
    int saved_errno;
};

// Opens the file as the module A@B of its directory.
opened open_module(const scratch_module_dir &dir) {
    opened o{};
    errno = 0;
    o.cv = icv_host_open("B", "A", 0, dir.c_str(), &o.err);
    o.saved_errno = errno;
    return o;
}

// RTLD_NOLOAD gives a handle only if the library is already in the process and never loads it. A
// handle obtained this way adds a reference, which dlclose drops again.
bool loaded(const std::string &path) {
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

// Expects the module at path to be refused as damaged, with reason in the message.
void expect_refused(const scratch_module_dir &dir, const std::string &path,
                    const std::string &reason, const std::string &label) {
    opened o = open_module(dir);
    EXPECT_EQ(o.cv, nullptr) << label;
    // The handle is null when the refusal worked, so closing null must be harmless; in a failing
    // run this releases the converter.
    icv_host_close(o.cv);
    EXPECT_EQ(o.err.code, ELIBBAD) << label;
    EXPECT_EQ(o.saved_errno, ELIBBAD) << label;
    const std::string message = o.err.message;
    // The path and wording at the start are compared exactly; the reason may stand anywhere in the
    // message.
    const std::string prefix = "cannot load module " + path + ": ";
    EXPECT_EQ(message.substr(0, prefix.size()), prefix) << label << ": " << message;
    EXPECT_NE(message.find(reason), std::string::npos) << label << ": " << message;
    EXPECT_FALSE(loaded(path)) << label;
}

// Each case damages its own copy of one intact module in memory and writes it to a fresh
// directory. Most cases change a single property, so that the message can be tied to that damage.
TEST(DamagedModule, EachKindOfDamageIsNamed) {
    const bytes intact = read_file(hosttest::fake_module_file("fake_plain"));
    const elf_header h = header_of(intact);
    const size_t size = intact.size();
    const unsigned machines[] = {EM_X86_64, EM_AARCH64};
    // Picks whichever of the two machines the module was not built for: on x86-64 that is AArch64,
    // number 183.
    const unsigned foreign = h.e_machine == machines[0] ? machines[1] : machines[0];

    // Each reason is only a part of the expected message, which is why some stop before a number
    // or a closing bracket.
    const struct {
        const char *damage;
        std::function<void(bytes &)> make;
        std::string reason;
    } cases[] = {
        {"empty", [](bytes &f) { f.clear(); }, "the file is empty"},
        {"cut inside the ELF header", [](bytes &f) { f.resize(10); },
         "the file is 10 bytes, too short for an ELF header"},
        {"cut inside the magic", [](bytes &f) { f.resize(3); }, "too short for an ELF header"},
        {"not ELF", [](bytes &f) { f[1] = 'X'; }, "not an ELF file"},
        {"other class",
         [](bytes &f) { f[EI_CLASS] = sizeof(void *) == 8 ? ELFCLASS32 : ELFCLASS64; },
         sizeof(void *) == 8 ? "a 32-bit ELF class; this host loads 64-bit modules"
                             : "a 64-bit ELF class; this host loads 32-bit modules"},
        {"other byte order",
         [](bytes &f) { f[EI_DATA] = f[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB; },
         "ELF byte order"},
        {"unknown version", [](bytes &f) { f[EI_VERSION] = 2; }, "unknown ELF version"},
        {"executable",
         [](bytes &f) {
             elf_header e = header_of(f);
             e.e_type = ET_EXEC;
             set_header(f, e);
         },
         "not a shared object (ELF type 2)"},
        {"other machine",
         [foreign](bytes &f) {
             elf_header e = header_of(f);
             e.e_machine = static_cast<ElfW(Half)>(foreign);
             set_header(f, e);
         },
         "built for another machine (ELF machine " + std::to_string(foreign)},
        {"program header entries of another size",
         [](bytes &f) {
             elf_header e = header_of(f);
             // A 64-bit program header has 56 bytes; 32 is the size of a 32-bit one.
             e.e_phentsize = 32;
             set_header(f, e);
         },
         "program header entries of 32 bytes"},
        {"no program headers",
         [](bytes &f) {
             elf_header e = header_of(f);
             e.e_phnum = 0;
             set_header(f, e);
         },
         "no program headers"},
        {"program headers beyond the end",
         [size](bytes &f) {
             elf_header e = header_of(f);
             // The offset itself lies inside the file, but even one entry is longer than the 8
             // bytes left, so the end of the table has to be checked too.
             e.e_phoff = size - 8;
             set_header(f, e);
         },
         "the program header table ends at byte"},
        {"program headers at an offset that wraps",
         [](bytes &f) {
             elf_header e = header_of(f);
             // In 64 bits the offset is 2^64 - 9. Adding one entry of 56 bytes wraps round to 47,
             // which would look like a place inside the file if the sum were taken unchecked.
             e.e_phoff = ~ElfW(Off){0} - 8;
             set_header(f, e);
         },
         "the program header table ends at byte"},
        {"a segment cut off",
         [size](bytes &f) {
             // Both sizes are raised together, so that the segment does not also hold more in the
             // file than in memory. At size + 1 bytes it passes the end of the file from whatever
             // offset it starts.
             change_segment(f, PT_LOAD,
                            [size](program_header &p) { p.p_filesz = p.p_memsz = size + 1; });
         },
         "(LOAD) ends at byte"},
        {"a segment larger in the file than in memory",
         [](bytes &f) { change_segment(f, PT_LOAD, [](program_header &p) { p.p_memsz = 0; }); },
         "(LOAD) holds more bytes in the file than in memory"},
        {"no loadable segment",
         [](bytes &f) {
             // All loadable segments must go, since one left over would make this a different kind
             // of damage.
             change_segment(
                 f, PT_LOAD, [](program_header &p) { p.p_type = PT_NULL; }, which::every);
         },
         "no loadable segment"},
        {"no dynamic section",
         [](bytes &f) {
             change_segment(f, PT_DYNAMIC, [](program_header &p) { p.p_type = PT_NULL; });
         },
         "no dynamic section"},
        {"dynamic section outside the segments",
         [](bytes &f) {
             // Only the address changes; the section's place in the file stays valid.
             change_segment(f, PT_DYNAMIC, [](program_header &p) { p.p_vaddr = 0x7FFF0000; });
         },
         "the dynamic section lies outside the loadable segments"},
        {"section headers beyond the end",
         [size](bytes &f) {
             elf_header e = header_of(f);
             // A section header takes 64 bytes in a 64-bit file and 40 in a 32-bit one, so 16
             // bytes cannot hold even one.
             e.e_shoff = size - 16;
             set_header(f, e);
         },
         "the section header table ends at byte"},
    };
    for (const auto &c : cases) {
        scratch_module_dir dir;
        const std::string path = dir.path() + "/A@B.so";
        bytes damaged = intact;
        c.make(damaged);
        write_file(path, damaged);
        expect_refused(dir, path, c.reason, c.damage);
    }

    // The untouched copy is a module like any other.
    scratch_module_dir dir;
    // Shows that the refusals above come from the damage and not from the directory, the file name
    // or the way of opening.
    write_file(dir.path() + "/A@B.so", intact);
    opened o = open_module(dir);
    EXPECT_NE(o.cv, nullptr) << o.err.message;
    icv_host_close(o.cv);
}

// A module copied only in part, cut at points from inside the ELF header to
// the last byte: all of these are the file truncated, also the cuts after
// the last segment, which the loader itself would load without complaint.
TEST(DamagedModule, HalfCopiedModuleIsRefusedWhereverTheCopyStopped) {
    const std::string real = std::string(REAL_MODULE_DIR) + "/JOHAP92@UCS-2BE.so";
    if (!std::filesystem::exists(real)) GTEST_SKIP() << "module not built: " << real;
    const bytes whole = read_file(real);
    const elf_header h = header_of(whole);
    const size_t size = whole.size();
    // The lengths come from the module's own header. With 64-bit sizes and a table at byte 64, the
    // cut in the program headers falls at 64 + 56 + 3 = 123, inside the second entry.
    const struct {
        const char *where;
        size_t length;
    } cuts[] = {
        {"in the magic", 2},
        {"in the ELF header", sizeof(elf_header) - 1},
        {"in the program headers", h.e_phoff + sizeof(program_header) + 3},
        {"a quarter in", size / 4},
        {"half way", size / 2},
        {"three quarters in", size * 3 / 4},
        {"before the section headers", h.e_shoff},
        {"one byte short", size - 1},
    };
    for (const auto &cut : cuts) {
        scratch_module_dir dir;
        const std::string path = dir.path() + "/A@B.so";
        write_file(path, bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut.length)));
        // Every cut must be called a truncation, even the two-byte file that lacks part of the
        // magic.
        expect_refused(dir, path, "the file is truncated", cut.where);
    }

    scratch_module_dir dir;
    // The file name decides which charsets the module serves, so the same bytes can be opened here
    // as JOHAB.
    write_file(dir.path() + "/JOHAB@UCS-2BE.so", whole);
    icv::converter conv = icv::converter::open("UCS-2BE", "JOHAB", 0, dir.c_str());
    // "A" becomes 00 41 and the pair 88 61 becomes AC 00. The explicit length 4 is needed because
    // the expected string begins with a zero byte and contains another.
    EXPECT_EQ(conv.convert_all("A\x88\x61").output, std::string("\x00\x41\xAC\x00", 4));
}

// Run as root, the check is made by an unprivileged child, since root may read
// any file.
TEST(DamagedModule, UnreadableFileGivesTheFileSystemsReason) {
    scratch_module_dir dir;
    const std::string path = dir.add_module("fake_plain", "A@B.so");
    namespace fs = std::filesystem;
    // Others may enter and list the directory, so that the mode of the file alone causes the
    // refusal.
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(path, fs::perms::none);
    if (geteuid() == 0) {
        // Reaching the file takes search permission on each directory above it. Where one is
        // closed to others, the unprivileged child would fail because of that directory, so the
        // test is skipped.
        for (fs::path up = fs::path(dir.path()).parent_path(); up != up.root_path();
             up = up.parent_path()) {
            if ((fs::status(up).permissions() & fs::perms::others_exec) == fs::perms::none) {
                GTEST_SKIP() << up << " is closed to the unprivileged user";
            }
        }
    }
    const std::string expected =
        "cannot load module " + path + ": cannot open: " + std::strerror(EACCES);
    // The block runs in a child process, so giving up root does not affect the other tests. The
    // group is changed before the user, because afterwards the right to change it is gone. Status
    // 0 means the expected refusal, 1 another result, and 2 that the privileges could not be
    // dropped.
    EXPECT_EXIT(
        {
            constexpr uid_t nobody = 65534;
            if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(2);
            opened o = open_module(dir);
            const bool as_expected = !o.cv && o.err.code == EACCES && o.err.message == expected;
            if (!as_expected) std::fprintf(stderr, "%d: %s\n", o.err.code, o.err.message);
            _exit(as_expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
