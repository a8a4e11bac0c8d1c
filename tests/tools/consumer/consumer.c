/* Converts its standard input from Johab to UCS-2BE through the C entries of
 * the installed host, built with the flags pkg-config gives (or by CMake),
 * and names the host's default module directory on standard error. */
#include <stdio.h>

#include <icv/icv_host.h>

int main(void) {
    static char in[4096], out[8192];
    size_t inleft = fread(in, 1, sizeof in, stdin);
    char *ip = in, *op = out;
    size_t outleft = sizeof out;
    icv_host_error err;
    icv_host_conv *cv = icv_host_open("UCS-2BE", "JOHAB", 0, NULL, &err);
    if (!cv) {
        fprintf(stderr, "%s\n", err.message);
        return 1;
    }
    int status = 0;
    if (icv_host_iconv(cv, &ip, &inleft, &op, &outleft) == (size_t)-1) status = 1;
    if (icv_host_iconv(cv, NULL, NULL, &op, &outleft) == (size_t)-1) status = 1;
    fwrite(out, 1, (size_t)(op - out), stdout);
    icv_host_close(cv);
    fprintf(stderr, "%s\n", icv_host_default_module_dir());
    return status;
}
