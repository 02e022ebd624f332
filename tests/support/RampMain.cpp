// Prints the frames of one colour cycle, as the ramp model works them out, for
// the scripts that record a cycle (scripts/pictures.sh).
#include "RampModel.h"

#include <iostream>

int main() {
    std::cout << CycleLength() << std::endl;
    return 0;
}
