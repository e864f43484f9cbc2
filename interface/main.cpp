// Program entry: start-up, then the command loop for the rest of the run.
#include "interface/interface.h"

int main() {
    start_engine();
    run_main_loop();
}
