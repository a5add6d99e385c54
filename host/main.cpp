// Placeholder until the program entry is built.
#include <allegro.h>

#include "core/core.h"

int main(int argc, char** argv) {
    if (core_main(argc, argv) != 0) return 1;
    core_load_drives_and_run();
}
END_OF_MAIN()
