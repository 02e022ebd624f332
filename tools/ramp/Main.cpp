// quilvane-ramp: the colour cycle as the ramp model works it out from
// Scene::kRedStep, for the scripts.
//   quilvane-ramp         the frames in one whole cycle (scripts/pictures.sh records as many)
//   quilvane-ramp facts   the step, the cycle, the bounds, and the red value of each
//                         frame up to the second cycle's end (scripts/guide.sh holds the
//                         README's numbers to them)
//   quilvane-ramp diagram TEMPLATE
//                         TEMPLATE (docs/frame.dot.in) with the scene's values filled in
#include "RampModel.h"
#include "Scene.h"
#include "SceneDiagram.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc == 1) {
        std::printf("%d\n", CycleLength());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "diagram") == 0) {
        std::ifstream file(argv[2], std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        if (!file) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[2]);
            return 1;
        }
        std::fputs(FillSceneValues(text.str()).c_str(), stdout);
        return 0;
    }
    if (argc != 2 || std::strcmp(argv[1], "facts") != 0) {
        std::fprintf(stderr, "usage: %s [facts | diagram TEMPLATE]\n", argv[0]);
        return 2;
    }
    // Fixed, with more digits than a float holds: any shorter decimal rounds from it.
    std::printf("step %.15f\ncycle %d\nbound 0\nbound 1\n", static_cast<double>(Scene::kRedStep),
                CycleLength());
    const int last = FramesOfACycleAndItsTurns() + CycleLength();
    for (int frame = 0; frame <= last; ++frame)
        std::printf("frame %d %.15f\n", frame, static_cast<double>(ModelRed(frame)));
    return 0;
}
