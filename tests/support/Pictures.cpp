/*
 * Has ImageMagick print the centre pixel of each frame as three integers on a line, then parses
 * those lines into colours.
 */
#include "Pictures.h"

#include "ProgramRun.h"
#include "Tools.h"

#include <cstdio>

std::vector<Rgb> CentreColours(const std::string& picture) {
    // Channels run from 0 to 1, so 0.5 becomes int(127.5 + 0.5) = 128.
    const std::string channels = "%[fx:int(255*p{w/2,h/2}.r+0.5)] %[fx:int(255*p{w/2,h/2}.g+0.5)] "
                                 "%[fx:int(255*p{w/2,h/2}.b+0.5)]\n";
    RunOptions read;
    read.executable = kConvert.path;
    read.arguments = {picture, "-coalesce", "-format", channels, "info:"};
    std::vector<Rgb> colours;
    for (const std::string& line : RunProgram(read).OutLines()) {
        Rgb colour{};
        if (std::sscanf(line.c_str(), "%d %d %d", &colour.r, &colour.g, &colour.b) == 3)
            colours.push_back(colour);
    }
    return colours;
}
