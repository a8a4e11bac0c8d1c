// Reads a module file's ELF header and program headers and checks that the
// loader will find everything they name inside the file.
#include "module_file_check.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace icv_host {

namespace {

using elf_header = ElfW(Ehdr);
using program_header = ElfW(Phdr);
using section_header = ElfW(Shdr);

// ElfW picks the header structs by the same word size, so only a file of this class has the layout
// that the code below reads.
constexpr unsigned char host_class = sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char host_byte_order =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

// EM_NONE where the machine is not known here: the loader still refuses a
// foreign machine, only with its own message.
constexpr unsigned host_machine =
#if defined(__x86_64__)
    EM_X86_64;
#elif defined(__i386__)
    EM_386;
#elif defined(__aarch64__)
    EM_AARCH64;
#elif defined(__arm__)
    EM_ARM;
#elif defined(__riscv)
    EM_RISCV;
#elif defined(__powerpc64__)
    EM_PPC64;
#elif defined(__powerpc__)
    EM_PPC;
#elif defined(__s390x__) || defined(__s390__)
    EM_S390;
#else
    EM_NONE;
#endif

// Owns one descriptor and closes it on every return path of check_module_file. It cannot be
// copied, since two owners would close the same number twice; a negative value from a failed open
// is held but not closed.
class file_descriptor {
public:
    explicit file_descriptor(int fd) : fd_(fd) {}
    file_descriptor(const file_descriptor &) = delete;
    file_descriptor &operator=(const file_descriptor &) = delete;
    ~file_descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

check_text truncated(const check_text &what, uint64_t end, uint64_t file_size) {
    return what + " ends at byte " + number_text(end) + ", past the end of the file (" +
           number_text(file_size) + " bytes): the file is truncated";
}

// True when [offset, offset + length) lies within a file of file_size bytes.
bool within(uint64_t offset, uint64_t length, uint64_t file_size) {
    // Subtracting after the first comparison avoids the wrap that offset + length could have. For
    // a 200-byte file, offset 100 with length UINT64_MAX fails because only 100 bytes remain,
    // while offset 200 with length 0 passes.
    return offset <= file_size && length <= file_size - offset;
}

// The end of [offset, offset + length) for a message; saturates rather than wraps.
uint64_t end_of(uint64_t offset, uint64_t length) {
    return length > UINT64_MAX - offset ? UINT64_MAX : offset + length;
}

// The index is the position in the program header table, counted from 0. Types without a case here
// are shown by index alone.
check_text segment_name(size_t index, uint32_t type) {
    check_text name = "segment " + number_text(index);
    switch (type) {
    case PT_LOAD:
        return name + " (LOAD)";
    case PT_DYNAMIC:
        return name + " (DYNAMIC)";
    case PT_INTERP:
        return name + " (INTERP)";
    case PT_NOTE:
        return name + " (NOTE)";
    case PT_TLS:
        return name + " (TLS)";
    default:
        return name;
    }
}

// Reads exactly length bytes at offset. Returns 0, an errno value, or -1 when
// the file ends first (it shrank since it was measured).
int read_at(int fd, void *buffer, size_t length, uint64_t offset) {
    auto *bytes = static_cast<unsigned char *>(buffer);
    while (length > 0) {
        // pread may return fewer bytes than asked, so the loop goes on from where it stopped: 40
        // of 64 bytes read leaves 24 to read at offset + 40. An interrupted call is simply
        // repeated.
        ssize_t got = pread(fd, bytes, length, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) return -1;
        bytes += got;
        length -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return 0;
}

struct checker {
    int fd;
    uint64_t file_size;
    check_text &reason;

    // Returns the error code so that a check can store its reason and leave in one statement.
    // Damage and a mismatch with this host both end here as ELIBBAD.
    int refuse(check_text why) {
        reason = std::move(why);
        return ELIBBAD;
    }

    // Takes a nonzero result of read_at: -1, the early end of the file, becomes a refusal, while a
    // positive errno value is passed on to the caller unchanged.
    int read_failed(int code, const check_text &what) {
        if (code < 0) return refuse(what + " cannot be read whole: the file is truncated");
        reason = "cannot read " + what + ": " + std::strerror(code);
        return code;
    }

    int check_header(elf_header &header) {
        if (file_size == 0) return refuse("the file is empty");
        // A file shorter than the header is still read as far as it goes, and the rest of the
        // struct stays zero, so that the magic can be judged before the length.
        const size_t available =
            file_size < sizeof header ? static_cast<size_t>(file_size) : sizeof header;
        std::memset(&header, 0, sizeof header);
        if (int code = read_at(fd, &header, available, 0)) {
            return read_failed(code, "the ELF header");
        }
        // Compares only the magic bytes that exist. A 2-byte file holding the first two of them is
        // reported as too short, whereas a short text file is reported as not ELF.
        const size_t magic_shown = available < SELFMAG ? available : SELFMAG;
        if (std::memcmp(header.e_ident, ELFMAG, magic_shown) != 0) {
            return refuse("not an ELF file");
        }
        if (available < sizeof header) {
            return refuse("the file is " + number_text(file_size) +
                          " bytes, too short for an ELF header (" + number_text(sizeof header) +
                          " bytes): the file is truncated");
        }
        if (header.e_ident[EI_CLASS] != host_class) {
            return refuse(check_text(header.e_ident[EI_CLASS] == ELFCLASS32   ? "a 32-bit"
                                     : header.e_ident[EI_CLASS] == ELFCLASS64 ? "a 64-bit"
                                                                              : "an unknown") +
                          " ELF class; this host loads " +
                          (host_class == ELFCLASS64 ? "64" : "32") + "-bit modules");
        }
        // This has to come before any field wider than a byte is used: e_type, e_machine and the
        // table offsets are read in host order without swapping. The e_ident entries are single
        // bytes and read the same either way.
        if (header.e_ident[EI_DATA] != host_byte_order) {
            return refuse(check_text("ELF byte order ") +
                          (header.e_ident[EI_DATA] == ELFDATA2MSB   ? "big-endian"
                           : header.e_ident[EI_DATA] == ELFDATA2LSB ? "little-endian"
                                                                    : "unknown") +
                          "; this host is " +
                          (host_byte_order == ELFDATA2LSB ? "little-endian" : "big-endian"));
        }
        if (header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT) {
            return refuse("unknown ELF version " + number_text(header.e_version));
        }
        if (header.e_type != ET_DYN) {
            return refuse("not a shared object (ELF type " + number_text(header.e_type) + ")");
        }
        if (host_machine != EM_NONE && header.e_machine != host_machine) {
            return refuse("built for another machine (ELF machine " +
                          number_text(header.e_machine) + "; this host is " +
                          number_text(host_machine) + ")");
        }
        return 0;
    }

    int check_program_headers(const elf_header &header) {
        if (header.e_phentsize != sizeof(program_header)) {
            return refuse("program header entries of " + number_text(header.e_phentsize) +
                          " bytes; expected " + number_text(sizeof(program_header)));
        }
        if (header.e_phnum == 0) return refuse("no program headers");
        // PN_XNUM is a marker, not a count: the real number would be stored in the first section
        // header, which is not consulted here.
        if (header.e_phnum == PN_XNUM) return refuse("too many program headers");
        // The count is a 16-bit field, so this product cannot overflow 64 bits.
        const uint64_t table_size = uint64_t{header.e_phnum} * sizeof(program_header);
        if (!within(header.e_phoff, table_size, file_size)) {
            return refuse(truncated("the program header table", end_of(header.e_phoff, table_size),
                                    file_size));
        }
        // Entry by entry, so that the check allocates nothing.
        const auto read_segment = [&](size_t i, program_header &s) {
            // The whole table was found to lie within the file above, so this offset cannot wrap.
            // A short read here means that the file shrank after fstat.
            return read_at(fd, &s, sizeof s, header.e_phoff + i * sizeof s);
        };
        program_header dynamic{};
        bool has_dynamic = false;
        size_t loadable = 0;
        for (size_t i = 0; i < header.e_phnum; ++i) {
            program_header s;
            if (int code = read_segment(i, s)) return read_failed(code, "the program header table");
            // A segment without file bytes, such as one that only reserves zeroed memory, takes
            // nothing from the file, so its offset is not checked.
            if (s.p_filesz != 0 && !within(s.p_offset, s.p_filesz, file_size)) {
                return refuse(truncated(segment_name(i, s.p_type), end_of(s.p_offset, s.p_filesz),
                                        file_size));
            }
            if (s.p_type == PT_LOAD) {
                ++loadable;
                if (s.p_filesz > s.p_memsz) {
                    return refuse(segment_name(i, s.p_type) +
                                  " holds more bytes in the file than in memory");
                }
            }
            // Keeps the first dynamic segment. Where it lies is tested in a second pass, because
            // the loadable segment that holds it may come later in the table.
            if (s.p_type == PT_DYNAMIC && !has_dynamic) {
                dynamic = s;
                has_dynamic = true;
            }
        }
        if (loadable == 0) return refuse("no loadable segment");
        if (!has_dynamic) return refuse("no dynamic section");
        // The loader reads the dynamic section from the mapped file bytes.
        for (size_t i = 0; i < header.e_phnum; ++i) {
            program_header s;
            if (int code = read_segment(i, s)) return read_failed(code, "the program header table");
            // Measured against p_filesz, since memory beyond it is zero-filled and not from the
            // file. With a segment at 0x3000 holding 0x400 file bytes, a dynamic section at 0x3100
            // may take up to 0x300 bytes. Each subtraction follows the comparison that keeps it
            // from wrapping.
            if (s.p_type == PT_LOAD && dynamic.p_vaddr >= s.p_vaddr &&
                dynamic.p_vaddr - s.p_vaddr <= s.p_filesz &&
                dynamic.p_memsz <= s.p_filesz - (dynamic.p_vaddr - s.p_vaddr)) {
                return 0;
            }
        }
        return refuse("the dynamic section lies outside the loadable segments");
    }

    // The loader does not read section headers, but they sit at the end of
    // a linked file, so a copy cut after the last segment still shows here.
    int check_section_headers(const elf_header &header) {
        // An offset of 0 means that the file has no section header table, which is allowed because
        // loading does not depend on one.
        if (header.e_shoff == 0) return 0;
        if (header.e_shentsize != sizeof(section_header)) {
            return refuse("section header entries of " + number_text(header.e_shentsize) +
                          " bytes; expected " + number_text(sizeof(section_header)));
        }
        // A count of 0 with a table present means the real count is in the
        // first entry; that entry at least must be there.
        const uint64_t count = header.e_shnum != 0 ? header.e_shnum : 1;
        const uint64_t table_size = count * sizeof(section_header);
        if (!within(header.e_shoff, table_size, file_size)) {
            return refuse(truncated("the section header table", end_of(header.e_shoff, table_size),
                                    file_size));
        }
        return 0;
    }
};

}  // namespace

// The checks run in a fixed order: the later two rely on the header that check_header fills and on
// its class and byte order tests. The first failure ends the work, and reason is left untouched on
// success.
int check_module_file(const char *path, check_text &reason) {
    // Non-blocking so that a FIFO put in the module's place cannot hang the open.
    file_descriptor fd(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        // errno is copied first, because building the message may allocate and change it.
        int code = errno;
        reason = check_text("cannot open: ") + std::strerror(code);
        return code;
    }
    struct stat info;
    // Examines the open descriptor, not the path, so the size and type belong to the very file
    // that is read, even if the path is replaced meanwhile.
    if (fstat(fd.get(), &info) != 0) {
        int code = errno;
        reason = check_text("cannot examine: ") + std::strerror(code);
        return code;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        return ELIBBAD;
    }
    checker check{fd.get(), static_cast<uint64_t>(info.st_size), reason};
    elf_header header;
    if (int code = check.check_header(header)) return code;
    if (int code = check.check_program_headers(header)) return code;
    return check.check_section_headers(header);
}

}  // namespace icv_host
