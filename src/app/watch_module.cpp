// The background watcher's entry, built into the watch module that main() loads for --watch.
#include "watch/watch_main.h"

extern "C" __attribute__((visibility("default"))) int quenwick_watch_main(int argc, char** argv) {
    return quenwick::Watch::run(argc, argv);
}
