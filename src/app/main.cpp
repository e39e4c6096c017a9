#include <cstdio>

#include "core/build_info.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::printf("Quenwick %s\n", quenwick::build::version);
    std::printf("Usage: quenwick [--report]\n");
    std::printf("  --report  print the disk health report to standard output and exit\n");
    return 0;
}
