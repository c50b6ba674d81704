// tarnwick-assetgen OUTDIR                      writes every data file below OUTDIR
// tarnwick-assetgen --contact-sheet OUT DATADIR renders the images and models of DATADIR into OUT
#include <cstdio>
#include <cstring>

#include "assetgen.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--contact-sheet") == 0) {
        if (!assetgen_contact_sheet(argv[3], argv[2])) {
            std::fprintf(stderr, "assetgen: contact sheet failed\n");
            return 1;
        }
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s OUTDIR\n       %s --contact-sheet OUT.png DATADIR\n", argv[0], argv[0]);
        return 2;
    }
    int failures = assetgen_write_all(argv[1]);
    if (failures) {
        std::fprintf(stderr, "assetgen: %d files not written\n", failures);
        return 1;
    }
    return 0;
}
